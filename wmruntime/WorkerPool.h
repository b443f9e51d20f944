// SPDX-License-Identifier: LGPL-2.1-or-later
// A fixed set of threads that run posted jobs in the order they were posted. Each job is told which
// worker runs it, so that what belongs to one worker (its encoder context) needs no lock. Post may be
// called from any thread; the destructor runs every job still queued, then joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace wmruntime {

class WorkerPool {
public:
    using Job = std::function<void(unsigned worker)>;

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts the threads, numbered 0 to threads - 1; E_OUTOFMEMORY when the system gives no more.
    HRESULT Start(unsigned threads);
    void Post(Job job);

private:
    void Serve(unsigned worker);

    std::mutex lock;
    std::condition_variable posted;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace wmruntime
