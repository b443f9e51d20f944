// SPDX-License-Identifier: LGPL-2.1-or-later
// The pool's threads on Linux.
#include "wmruntime/PoolThread.h"

#include <new>
#include <pthread.h>
#include <system_error>

namespace wmruntime {

// Runs a function on a std::thread whose lifetime is tied to a heap object: Start launches it, Run
// names it and calls the body, and the destructor joins it.
PoolThread::PoolThread(const char* threadName, std::function<void()> threadBody)
    : name(threadName), body(std::move(threadBody)) {}

std::unique_ptr<PoolThread> PoolThread::Start(const char* name, std::function<void()> body) {
    std::unique_ptr<PoolThread> started(new (std::nothrow) PoolThread(name, std::move(body)));
    if (!started) {
        return nullptr;
    }
    try {
        // The thread keeps a raw pointer, which stays good when the unique_ptr is moved.
        started->thread = std::thread([self = started.get()] { self->Run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return started;
}

void PoolThread::Run() {
    // Linux refuses names longer than 15 characters; the result is ignored, so the body runs
    // regardless.
    pthread_setname_np(pthread_self(), name);
    body();
}

PoolThread::~PoolThread() {
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace wmruntime
