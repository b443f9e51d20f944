// SPDX-License-Identifier: LGPL-2.1-or-later
// The threads that encode segments.
#include "wmruntime/WorkerPool.h"

namespace wmruntime {

HRESULT WorkerPool::Start(unsigned count) {
    std::lock_guard<std::mutex> guard(lock);
    most = count;
    threads.reserve(count);
    return count == 0 || StartThread() ? S_OK : E_OUTOFMEMORY;
}

bool WorkerPool::StartThread() {
    const unsigned worker = static_cast<unsigned>(threads.size());
    std::unique_ptr<PoolThread> thread = PoolThread::Start(kThreadName, [this, worker] { Serve(worker); });
    if (!thread) {
        return false;
    }
    // Room for every allowed thread was reserved at Start.
    threads.push_back(std::move(thread));
    // Idle from the start: it takes a job as soon as it runs.
    ++idle;
    return true;
}

unsigned WorkerPool::Started() {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<unsigned>(threads.size());
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    posted.notify_all();
    threads.clear(); // each joined as it goes
    // Without threads of its own the pool still owes the jobs nobody ran.
    while (RunOne()) {
    }
}

void WorkerPool::Post(Job job) {
    {
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(std::move(job));
        // Every thread busy (or already woken for a job before this one): one more, while allowed.
        if (idle < jobs.size() && threads.size() < most) {
            StartThread();
        }
    }
    posted.notify_one();
}

bool WorkerPool::RunOne() {
    Job job;
    unsigned worker = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (jobs.empty()) {
            return false;
        }
        job = std::move(jobs.front());
        jobs.pop_front();
        worker = most;
    }
    job(worker);
    return true;
}

void WorkerPool::Serve(unsigned worker) {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        posted.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) {
            return;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        --idle;
        guard.unlock();
        job(worker);
        // What the job holds goes before the lock is taken again.
        job = nullptr;
        guard.lock();
        ++idle;
    }
}

} // namespace wmruntime
