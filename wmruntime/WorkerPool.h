// SPDX-License-Identifier: LGPL-2.1-or-later
// A set of up to a given number of threads that run posted jobs in the order they were posted. Each job is
// told which worker runs it, so that what belongs to one worker (its encoder context) needs no lock. The
// threads start as the work needs them: one at Start, another whenever a job is posted while every started
// one is busy, so a short stream costs the threads it uses and no more. A thread that would otherwise wait for
// the jobs (the one that posts them) can run one itself, as the worker numbered after the pool's threads, so
// that it and the pool together keep no more threads busy than the pool's count plus one. Post may be called
// from any thread; the destructor runs every job still queued, then joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32.h"
#include "wmruntime/PoolThread.h"

namespace wmruntime {

class WorkerPool {
public:
    using Job = std::function<void(unsigned worker)>;

    // The name of every pool thread, as /proc/PID/task/TID/comm shows it on Linux.
    static constexpr const char* kThreadName = "wmruntime-pool";

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Allows threads numbered 0 to threads - 1 and starts the first; E_OUTOFMEMORY when the system gives
    // none. A later thread that the system refuses leaves the work to those already running. With none
    // allowed every job runs on the threads that call RunOne, and on the destructor's.
    HRESULT Start(unsigned threads);
    void Post(Job job);
    // Runs the oldest queued job on the calling thread, as worker number `threads` (one past the pool's);
    // false when none is queued.
    bool RunOne();

    // Threads started so far.
    unsigned Started();

private:
    void Serve(unsigned worker);
    // Under the lock.
    bool StartThread();

    std::mutex lock;
    std::condition_variable posted;
    std::deque<Job> jobs;
    bool stopping = false;
    unsigned most = 0; // threads allowed
    unsigned idle = 0; // started threads waiting for a job
    std::vector<std::unique_ptr<PoolThread>> threads;
};

} // namespace wmruntime
