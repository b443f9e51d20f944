// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's pool: a thread starts for each job posted while the others are busy, up to the number
// allowed, and every job runs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "wmruntime/WorkerPool.h"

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

} // namespace
