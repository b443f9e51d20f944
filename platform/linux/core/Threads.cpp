// SPDX-License-Identifier: LGPL-2.1-or-later
// Threads: CreateThread over POSIX threads. A thread's handle is signalled when the thread ends, and
// GetExitCodeThread reads its start routine's result (STILL_ACTIVE until then). Thread IDs are the kernel's
// thread IDs, so they match what debuggers and /proc show.
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>

#include "platform/linux/sdk/kernel.h"
#include "core/waitable.h"

namespace {

class Thread : public platform::WaitableObject {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}

    bool IsSignalled() const override { return finished_; }

    DWORD ExitCode() const {
        std::lock_guard<std::mutex> guard(platform::DispatcherLock());
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    DWORD WaitForId() const {
        std::unique_lock<std::mutex> lock(platform::DispatcherLock());
        platform::DispatcherCondition().wait(lock, [this] { return id_ != 0; });
        return id_;
    }

    void Run() {
        {
            std::lock_guard<std::mutex> guard(platform::DispatcherLock());
            id_ = GetCurrentThreadId();
            platform::NotifyWaiters();
        }
        const DWORD exitCode = start_(parameter_);
        std::lock_guard<std::mutex> guard(platform::DispatcherLock());
        exitCode_ = exitCode;
        finished_ = true;
        platform::NotifyWaiters();
    }

private:
    const LPTHREAD_START_ROUTINE start_;
    const LPVOID parameter_;
    DWORD id_ = 0;
    DWORD exitCode_ = 0;
    bool finished_ = false;
};

// The thread keeps its own reference to its object, so the object outlives an early CloseHandle.
void* ThreadMain(void* argument) {
    auto* self = static_cast<std::shared_ptr<Thread>*>(argument);
    (*self)->Run();
    delete self;
    return nullptr;
}

} // namespace

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                      LPVOID parameter, DWORD, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>(start, parameter);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    }
    auto* reference = new std::shared_ptr<Thread>(thread);
    pthread_t posixThread;
    const int error = pthread_create(&posixThread, &attributes, ThreadMain, reference);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete reference;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) {
        *threadId = thread->WaitForId();
    }
    return platform::AddHandle(thread);
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    std::shared_ptr<Thread> thread = platform::FindHandleAs<Thread>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER); // Windows faults here; refusing is kinder
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}

extern "C" DWORD WINAPI GetCurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}

extern "C" DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}
