// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's pool: a thread starts for each job posted while the others are busy, up to the number
// allowed, every job runs, on threads of the pool's name (Win32 threads on Windows), and the thread that
// posts can run the queued ones itself.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wmruntime/WorkerPool.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

using wmruntime::WorkerPool;

// Jobs that hold their thread until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    std::atomic<int> done{0};

    WorkerPool::Job Job() {
        return [this](unsigned) {
            std::unique_lock<std::mutex> guard(lock);
            ++waiting;
            changed.notify_all();
            changed.wait(guard, [this] { return open; });
            ++done;
        };
    }
    void AwaitWaiting(int count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return waiting == count; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(WorkerPool, StartsAThreadForEachBusyJobUpToTheLimit) {
    Gate gate;
    {
        WorkerPool pool;
        ASSERT_EQ(pool.Start(3), S_OK);
        EXPECT_EQ(pool.Started(), 1u);
        for (int job = 0; job < 3; ++job) {
            pool.Post(gate.Job());
            gate.AwaitWaiting(job + 1);
            EXPECT_EQ(pool.Started(), static_cast<unsigned>(job + 1));
        }
        // Beyond the limit jobs queue for the threads there are.
        pool.Post(gate.Job());
        pool.Post(gate.Job());
        EXPECT_EQ(pool.Started(), 3u);
        gate.Open();
    }
    EXPECT_EQ(gate.done, 5);
}

// The calling thread's name, as the system keeps it.
std::string ThisThreadsName() {
#ifdef _WIN32
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto getDescription = reinterpret_cast<GetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetThreadDescription")));
    PWSTR text = nullptr;
    if (!getDescription || FAILED(getDescription(GetCurrentThread(), &text))) {
        return "(no thread description)";
    }
    std::string name;
    for (const WCHAR* c = text; *c; ++c) {
        name.push_back(static_cast<char>(*c));
    }
    LocalFree(text);
    return name;
#else
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
#endif
}

TEST(WorkerPool, JobsRunOnThreadsOfThePoolsName) {
    Gate gate;
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::set<std::string> names;
    {
        WorkerPool pool;
        ASSERT_EQ(pool.Start(2), S_OK);
        for (int job = 0; job < 2; ++job) {
            pool.Post([&](unsigned worker) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    threads.insert(std::this_thread::get_id());
                    names.insert(ThisThreadsName());
                }
                gate.Job()(worker);
            });
            gate.AwaitWaiting(job + 1);
        }
        gate.Open();
    }
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(names, std::set<std::string>{WorkerPool::kThreadName});
}

// Where each job ran: the worker number it was given and whether on the test's own thread.
struct Runs {
    std::mutex lock;
    std::vector<std::pair<unsigned, bool>> seen;

    WorkerPool::Job Job() {
        const std::thread::id caller = std::this_thread::get_id();
        return [this, caller](unsigned worker) {
            std::lock_guard<std::mutex> guard(lock);
            seen.emplace_back(worker, std::this_thread::get_id() == caller);
        };
    }
};

TEST(WorkerPool, RunsQueuedJobsOnTheCallerAsTheWorkerAfterItsThreads) {
    Gate gate;
    Runs runs;
    {
        WorkerPool pool;
        ASSERT_EQ(pool.Start(2), S_OK);
        EXPECT_FALSE(pool.RunOne()) << "nothing queued";
        pool.Post(gate.Job());
        pool.Post(gate.Job());
        gate.AwaitWaiting(2);
        pool.Post(runs.Job());
        pool.Post(runs.Job());
        EXPECT_TRUE(pool.RunOne());
        EXPECT_TRUE(pool.RunOne());
        EXPECT_FALSE(pool.RunOne());
        EXPECT_EQ(pool.Started(), 2u);
        gate.Open();
    }
    const std::vector<std::pair<unsigned, bool>> expected = {{2, true}, {2, true}};
    EXPECT_EQ(runs.seen, expected);
}

// A pool of no threads leaves every job to the caller, and the destructor runs those left.
TEST(WorkerPool, WithoutThreadsRunsEveryJobOnTheCallerOrTheDestructor) {
    Runs runs;
    {
        WorkerPool pool;
        ASSERT_EQ(pool.Start(0), S_OK);
        pool.Post(runs.Job());
        pool.Post(runs.Job());
        EXPECT_EQ(pool.Started(), 0u);
        EXPECT_TRUE(pool.RunOne());
    }
    const std::vector<std::pair<unsigned, bool>> expected = {{0, true}, {0, true}};
    EXPECT_EQ(runs.seen, expected);
}

} // namespace
