// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseReferenceClock: IReferenceClock over a private time that derived clocks define (GetPrivateTime; the
// base's is the system's monotonic time). GetTime never goes backwards: a private time below the last one
// reported gives the last one again, with S_FALSE. Advise requests are measured against GetPrivateTime and
// fired by an advise thread that the clock starts at its first advise request (unless it shares another's
// schedule), so the thread never sees a clock whose derived part is still being built: it sleeps until the
// next request is due by the private time, at most kMaxAdviseWaitMs, so a private time that jumps ahead is
// noticed soon; TriggerThread wakes it at once.
//
// Threads: any thread calls the IReferenceClock methods; the advise thread calls GetPrivateTime with the
// clock's lock (ClockLock) held, the same lock GetTime holds. A derived clock takes it for its own state.
#pragma once

#include "platform/CritSec.h"
#include "baseclasses/Schedule.h"
#include "baseclasses/Unknown.h"
#include "platform/dshow.h"

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
public:
    // Without a shared schedule the clock makes its own schedule and its wake-up event; it stores
    // E_OUTOFMEMORY when it cannot. A shared schedule is served by its owner.
    CBaseReferenceClock(LPCSTR name, LPUNKNOWN outer, HRESULT* phr, CAMSchedule* sharedSchedule = nullptr);
    // Stops the advise thread.
    ~CBaseReferenceClock() override;

    DECLARE_IUNKNOWN
    // IReferenceClock, then CUnknown's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // The private time in 100 ns units. The base's is the system's monotonic time.
    virtual REFERENCE_TIME GetPrivateTime();

    // IReferenceClock. GetTime: S_OK when the time moved on since the last call, else S_FALSE (the last
    // time again); E_POINTER.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
    // One event at baseTime + streamTime. E_POINTER, E_INVALIDARG for a null event, a negative stream time
    // or a sum that is not positive, E_OUTOFMEMORY, E_FAIL when the advise thread cannot be started.
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                         DWORD_PTR* cookie) override;
    // The semaphore released once per period from startTime on. E_POINTER, E_INVALIDARG for a null
    // semaphore, a start time that is not positive or a period that is not positive, E_OUTOFMEMORY, E_FAIL
    // when the advise thread cannot be started.
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                             HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    // S_OK when the request was pending, else S_FALSE.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override;

    // Wakes the advise thread to look at the private time now.
    void TriggerThread();
    CAMSchedule* GetSchedule() const { return m_pSchedule; }

    static constexpr DWORD kMaxAdviseWaitMs = 20;

protected:
    CCritSec* ClockLock() { return &m_lock; }
    // Stops the advise thread; safe to call again. A derived clock whose GetPrivateTime reads state that
    // its destructor tears down calls it first thing in that destructor.
    void StopAdviseThread();

    REFERENCE_TIME m_rtLastGotTime; // the last time GetTime reported; under the clock's lock

private:
    // Starts the advise thread of an own schedule once (on Windows at time-critical priority, with the
    // system timer at its finest period; Linux threads keep their default priority and timers need no
    // period). False when it cannot be started.
    bool EnsureAdviseThread();
    static DWORD WINAPI AdviseThreadEntry(LPVOID clock);
    void AdviseThread();

    CCritSec m_lock;
    CAMSchedule* m_pSchedule;
    bool m_ownsSchedule;
    CCritSec m_threadLock; // around starting and stopping the advise thread
    HANDLE m_thread;
    volatile LONG m_shutdown;
#ifdef _WIN32
    UINT m_timerPeriod; // the system timer period set with the thread, 0 for none
#endif
};
