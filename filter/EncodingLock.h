// The filter object's encoding lock: a re-entrant Win32 critical section that the run control shares
// (it takes the section itself), with a scoped holder for the pin's streaming calls.
#pragma once

#include "platform/win32.h"

class EncodingLock {
public:
    EncodingLock() { InitializeCriticalSection(&section); }
    ~EncodingLock() { DeleteCriticalSection(&section); }
    EncodingLock(const EncodingLock&) = delete;
    EncodingLock& operator=(const EncodingLock&) = delete;

    CRITICAL_SECTION& Section() { return section; }

private:
    CRITICAL_SECTION section;
};

class EncodingLockHolder {
public:
    explicit EncodingLockHolder(EncodingLock& lock) : section(lock.Section()) {
        EnterCriticalSection(&section);
    }
    ~EncodingLockHolder() { LeaveCriticalSection(&section); }
    EncodingLockHolder(const EncodingLockHolder&) = delete;
    EncodingLockHolder& operator=(const EncodingLockHolder&) = delete;

private:
    CRITICAL_SECTION& section;
};
