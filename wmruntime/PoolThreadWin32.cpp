// SPDX-License-Identifier: LGPL-2.1-or-later
// The pool's threads on Windows: CreateThread, named by SetThreadDescription where the system has it
// (Windows 10 version 1607 and later, and Wine).
#include "wmruntime/PoolThread.h"

#include <new>
#include <string>

namespace wmruntime {

namespace {

// Runs a function on a Win32 thread owned by a heap object. Start passes the object's address to
// CreateThread, Entry turns it back into a PoolThread, and Run names the thread before calling the
// body. The destructor waits for that body, so destroying the object from its own thread would
// never finish.
void NameThisThread(const char* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Looked up at run time, so the program still loads where the function is absent; the thread
    // then just goes unnamed.
    const auto setDescription = kernel ? reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
                                             GetProcAddress(kernel, "SetThreadDescription")))
                                       : nullptr;
    if (!setDescription) {
        return;
    }
    const std::string narrow(name);
    const std::wstring wide(narrow.begin(), narrow.end()); // the pool's names are ASCII
    setDescription(GetCurrentThread(), wide.c_str());
}

} // namespace

PoolThread::PoolThread(const char* threadName, std::function<void()> threadBody)
    : name(threadName), body(std::move(threadBody)) {}

std::unique_ptr<PoolThread> PoolThread::Start(const char* name, std::function<void()> body) {
    std::unique_ptr<PoolThread> started(new (std::nothrow) PoolThread(name, std::move(body)));
    if (!started) {
        return nullptr;
    }
    started->handle = CreateThread(nullptr, 0, Entry, started.get(), 0, nullptr);
    // The handle is null here, so the destructor neither waits nor closes.
    if (!started->handle) {
        return nullptr;
    }
    return started;
}

DWORD WINAPI PoolThread::Entry(void* self) {
    static_cast<PoolThread*>(self)->Run();
    return 0;
}

void PoolThread::Run() {
    NameThisThread(name);
    body();
}

PoolThread::~PoolThread() {
    if (handle) {
        // The wait must come before the members go, since the running thread still uses name and
        // body.
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
}

} // namespace wmruntime
