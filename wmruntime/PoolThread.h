// SPDX-License-Identifier: LGPL-2.1-or-later
// One thread of the worker pool, running a body from its start and joined when the object goes: a std::thread
// on Linux, a Win32 thread on Windows. Each carries the pool's name, so that a debugger, top and the tests
// tell the encoder's threads apart.
#pragma once

#include <functional>
#include <memory>

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <thread>
#endif

namespace wmruntime {

class PoolThread {
public:
    // Null when the system gives no thread. `name` outlives the thread.
    static std::unique_ptr<PoolThread> Start(const char* name, std::function<void()> body);
    // Waits for the body to return.
    ~PoolThread();
    PoolThread(const PoolThread&) = delete;
    PoolThread& operator=(const PoolThread&) = delete;

private:
    PoolThread(const char* name, std::function<void()> body);
    void Run();
#ifdef _WIN32
    static DWORD WINAPI Entry(void* self);
#endif

    const char* name;
    std::function<void()> body;
#ifdef _WIN32
    HANDLE handle = nullptr;
#else
    std::thread thread;
#endif
};

} // namespace wmruntime
