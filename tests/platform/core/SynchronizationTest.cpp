// SPDX-License-Identifier: LGPL-2.1-or-later
// Critical sections, events, waits and threads. Every wait that should succeed has a generous time-out, so a
// fault shows as a failed expectation instead of a hung test.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace {

const DWORD generous = 10000; // milliseconds

// A handle closed at the end of the scope.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() {
        if (handle_) {
            CloseHandle(handle_);
        }
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

struct TryEnterTrial {
    CRITICAL_SECTION* section;
    BOOL entered;
};

DWORD WINAPI TryEnterFromOtherThread(LPVOID parameter) {
    auto* trial = static_cast<TryEnterTrial*>(parameter);
    trial->entered = TryEnterCriticalSection(trial->section);
    if (trial->entered) {
        LeaveCriticalSection(trial->section);
    }
    return 0;
}

BOOL TryEnterElsewhere(CRITICAL_SECTION* section) {
    TryEnterTrial trial = {section, FALSE};
    ScopedHandle thread(CreateThread(nullptr, 0, TryEnterFromOtherThread, &trial, 0, nullptr));
    EXPECT_EQ(WaitForSingleObject(thread.get(), generous), WAIT_OBJECT_0);
    return trial.entered;
}

TEST(CriticalSection, IsReentrantForItsOwnerOnly) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section)); // the owner enters again
    EXPECT_FALSE(TryEnterElsewhere(&section));
    LeaveCriticalSection(&section);
    EXPECT_FALSE(TryEnterElsewhere(&section)); // still held once
    LeaveCriticalSection(&section);
    EXPECT_TRUE(TryEnterElsewhere(&section));
    DeleteCriticalSection(&section);
}

TEST(Interlocked, ReturnTheValuesWindowsReturns) {
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9); // no match: unchanged
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
}

TEST(Events, ResetManuallyOrOnEachSatisfiedWait) {
    ScopedHandle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle automatic(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    ASSERT_NE(manual.get(), nullptr);
    ASSERT_NE(automatic.get(), nullptr);

    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual.get()));
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(ResetEvent(manual.get()));
    EXPECT_EQ(WaitForSingleObject(manual.get(), 10), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0); // created signalled
    EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT);  // the wait consumed it
}

TEST(Events, WithOneNameAreOneEvent) {
    // Windows shares names between processes: this one is the test program's own.
    const std::string name = "ScrivanePlatformTestEvent" + std::to_string(GetCurrentProcessId());
    ScopedHandle first(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    ScopedHandle second(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(second.get(), first.get());
    SetEvent(first.get());
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);
}

TEST(WaitForMultipleObjects, WaitsForAnyOrAll) {
    ScopedHandle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    ScopedHandle b(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    ScopedHandle c(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    const HANDLE handles[] = {a.get(), b.get(), c.get()};

    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1); // the lowest signalled index
    EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(c.get(), 0), WAIT_OBJECT_0); // the failed wait for all took nothing

    SetEvent(a.get());
    SetEvent(b.get());
    SetEvent(c.get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 10), WAIT_TIMEOUT); // all three consumed

    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(0, handles, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

DWORD WINAPI WaitThenReturn(LPVOID parameter) {
    return WaitForSingleObject(static_cast<HANDLE>(parameter), generous) == WAIT_OBJECT_0 ? 42 : 1;
}

DWORD WINAPI ReportThreadId(LPVOID parameter) {
    *static_cast<DWORD*>(parameter) = GetCurrentThreadId();
    return 0;
}

TEST(Threads, SignalTheirHandleWhenTheyEnd) {
    ScopedHandle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle thread(CreateThread(nullptr, 0, WaitThenReturn, go.get(), 0, nullptr));
    ASSERT_NE(thread.get(), nullptr);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.get(), &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);

    SetEvent(go.get()); // wakes the thread's wait from this one
    ASSERT_EQ(WaitForSingleObject(thread.get(), generous), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0); // a thread stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread.get(), &exitCode));
    EXPECT_EQ(exitCode, 42u);
}

TEST(Threads, ReportTheirIds) {
    DWORD seen = 0;
    DWORD reported = 0;
    ScopedHandle thread(CreateThread(nullptr, 0, ReportThreadId, &seen, 0, &reported));
    ASSERT_EQ(WaitForSingleObject(thread.get(), generous), WAIT_OBJECT_0);
    EXPECT_EQ(reported, seen);
    EXPECT_NE(seen, GetCurrentThreadId());
    EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(Handles, AreRefusedOnceClosed) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
