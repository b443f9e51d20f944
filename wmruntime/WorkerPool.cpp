// SPDX-License-Identifier: LGPL-2.1-or-later
// The threads that encode segments.
#include "wmruntime/WorkerPool.h"

#include <system_error>

namespace wmruntime {

HRESULT WorkerPool::Start(unsigned count) {
    threads.reserve(count);
    for (unsigned worker = 0; worker < count; ++worker) {
        try {
            threads.emplace_back([this, worker] { Serve(worker); });
        } catch (const std::system_error&) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    posted.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void WorkerPool::Post(Job job) {
    {
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(std::move(job));
    }
    posted.notify_one();
}

void WorkerPool::Serve(unsigned worker) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock);
            posted.wait(guard, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) {
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job(worker);
    }
}

} // namespace wmruntime
