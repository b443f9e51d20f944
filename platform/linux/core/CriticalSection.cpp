// SPDX-License-Identifier: LGPL-2.1-or-later
// Critical sections and the Interlocked functions. A critical section is re-entrant for its owning thread;
// RecursionCount and OwningThread are kept up to date as on Windows, for the debugger's eye.
#include <mutex>

#include "platform/linux/sdk/kernel.h"

namespace {

// The section must be initialized and not yet deleted, since Impl is dereferenced unchecked.
std::recursive_mutex& LockOf(LPCRITICAL_SECTION section) {
    return *static_cast<std::recursive_mutex*>(section->Impl);
}

// Call only with the mutex held: it is what keeps these plain writes from racing with another
// thread's.
void NoteEntered(LPCRITICAL_SECTION section) {
    section->OwningThread = GetCurrentThreadId();
    ++section->RecursionCount;
}

} // namespace

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->Impl = new std::recursive_mutex;
    section->RecursionCount = 0;
    section->OwningThread = 0;
}

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    // No thread may still hold the section, as destroying a locked mutex is undefined.
    delete static_cast<std::recursive_mutex*>(section->Impl);
    section->Impl = nullptr;
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    LockOf(section).lock();
    NoteEntered(section);
}

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    // The owning thread succeeds here too and goes one level deeper; a failed try leaves both
    // fields untouched.
    if (!LockOf(section).try_lock()) {
        return FALSE;
    }
    NoteEntered(section);
    return TRUE;
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // Both fields are updated before the unlock, after which another thread may be writing them.
    // Entered twice, the count goes 2, 1, 0, and the owner is cleared only at 0.
    if (--section->RecursionCount == 0) {
        section->OwningThread = 0;
    }
    LockOf(section).unlock();
}

extern "C" LONG WINAPI InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

extern "C" LONG WINAPI InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

extern "C" LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

extern "C" LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    // On a mismatch the builtin stores the current value in comparand, so either way the old value
    // is returned: with 5 in target, comparand 4 changes nothing and returns 5.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
