// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseReferenceClock: monotonic GetTime and the advise thread over the private time.
#include "baseclasses/BaseReferenceClock.h"

#include <new>

#include "platform/WmContract.h"

#ifdef _WIN32
#include <mmsystem.h>
#endif

CBaseReferenceClock::CBaseReferenceClock(LPCSTR name, LPUNKNOWN outer, HRESULT* phr,
                                         CAMSchedule* sharedSchedule)
    : CUnknown(name, outer), m_rtLastGotTime(0), m_pSchedule(sharedSchedule), m_ownsSchedule(false),
      m_thread(nullptr), m_shutdown(0)
#ifdef _WIN32
      ,
      m_timerPeriod(0)
#endif
{
    if (sharedSchedule) {
        return;
    }
    HANDLE wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_pSchedule = wakeEvent ? new (std::nothrow) CAMSchedule(wakeEvent) : nullptr;
    if (!m_pSchedule) {
        if (wakeEvent) {
            CloseHandle(wakeEvent);
        }
        if (phr) {
            *phr = E_OUTOFMEMORY;
        }
        return;
    }
    m_ownsSchedule = true;
}

CBaseReferenceClock::~CBaseReferenceClock() {
    StopAdviseThread();
    if (m_ownsSchedule) {
        delete m_pSchedule;
    }
#ifdef _WIN32
    if (m_timerPeriod != 0) {
        timeEndPeriod(m_timerPeriod);
    }
#endif
}

bool CBaseReferenceClock::EnsureAdviseThread() {
    if (!m_ownsSchedule) {
        return true;
    }
    CAutoLock lock(&m_threadLock);
    if (m_thread) {
        return true;
    }
    if (InterlockedCompareExchange(&m_shutdown, 0, 0) != 0) {
        return false;
    }
#ifdef _WIN32
    // Advise times are honoured to the millisecond only with the finest timer period.
    TIMECAPS caps;
    if (m_timerPeriod == 0 && timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR &&
        timeBeginPeriod(caps.wPeriodMin) == TIMERR_NOERROR) {
        m_timerPeriod = caps.wPeriodMin;
    }
#endif
    m_thread = CreateThread(nullptr, 0, AdviseThreadEntry, this, 0, nullptr);
    if (!m_thread) {
        return false;
    }
#ifdef _WIN32
    SetThreadPriority(m_thread, THREAD_PRIORITY_TIME_CRITICAL);
#endif
    return true;
}

HRESULT STDMETHODCALLTYPE CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IReferenceClock)) {
        *object = static_cast<IReferenceClock*>(this);
        AddRef();
        return S_OK;
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime() {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    if (!QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) ||
        frequency.QuadPart <= 0) {
        return m_rtLastGotTime;
    }
    // Whole seconds and the rest apart, so a counter that has run for years does not overflow.
    LONGLONG seconds = count.QuadPart / frequency.QuadPart;
    LONGLONG rest = count.QuadPart % frequency.QuadPart;
    return seconds * kUnitsPerSecond + rest * kUnitsPerSecond / frequency.QuadPart;
}

HRESULT STDMETHODCALLTYPE CBaseReferenceClock::GetTime(REFERENCE_TIME* time) {
    if (!time) {
        return E_POINTER;
    }
    CAutoLock lock(&m_lock);
    REFERENCE_TIME now = GetPrivateTime();
    HRESULT hr = S_FALSE;
    if (now > m_rtLastGotTime) {
        m_rtLastGotTime = now;
        hr = S_OK;
    }
    *time = m_rtLastGotTime;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                                                          HEVENT event, DWORD_PTR* cookie) {
    if (!cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    if (!event || streamTime < 0 || baseTime > CAMSchedule::kNoAdvise - streamTime) {
        return E_INVALIDARG;
    }
    REFERENCE_TIME due = baseTime + streamTime;
    if (due <= 0) {
        return E_INVALIDARG;
    }
    if (!EnsureAdviseThread()) {
        return E_FAIL;
    }
    DWORD_PTR added = m_pSchedule->AddAdvisePacket(due, 0, reinterpret_cast<HANDLE>(event));
    if (!added) {
        return E_OUTOFMEMORY;
    }
    *cookie = added;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime,
                                                              REFERENCE_TIME periodTime, HSEMAPHORE semaphore,
                                                              DWORD_PTR* cookie) {
    if (!cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    if (!semaphore || startTime <= 0 || periodTime <= 0) {
        return E_INVALIDARG;
    }
    if (!EnsureAdviseThread()) {
        return E_FAIL;
    }
    DWORD_PTR added =
        m_pSchedule->AddAdvisePacket(startTime, periodTime, reinterpret_cast<HANDLE>(semaphore));
    if (!added) {
        return E_OUTOFMEMORY;
    }
    *cookie = added;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseReferenceClock::Unadvise(DWORD_PTR cookie) {
    return m_pSchedule->Unadvise(cookie);
}

void CBaseReferenceClock::TriggerThread() {
    if (m_pSchedule && m_pSchedule->GetEvent()) {
        SetEvent(m_pSchedule->GetEvent());
    }
}

DWORD WINAPI CBaseReferenceClock::AdviseThreadEntry(LPVOID clock) {
    static_cast<CBaseReferenceClock*>(clock)->AdviseThread();
    return 0;
}

void CBaseReferenceClock::AdviseThread() {
    HANDLE wakeEvent = m_pSchedule->GetEvent();
    while (InterlockedCompareExchange(&m_shutdown, 0, 0) == 0) {
        REFERENCE_TIME now;
        {
            CAutoLock lock(&m_lock);
            now = GetPrivateTime();
        }
        REFERENCE_TIME next = m_pSchedule->Advise(now);
        DWORD wait = INFINITE;
        if (next != CAMSchedule::kNoAdvise) {
            // Rounded up, so the thread does not wake just before the request is due and spin.
            REFERENCE_TIME milliseconds = (next - now + kUnitsPerMillisecond - 1) / kUnitsPerMillisecond;
            wait = milliseconds < 1                  ? 1
                   : milliseconds > kMaxAdviseWaitMs ? kMaxAdviseWaitMs
                                                     : static_cast<DWORD>(milliseconds);
        }
        WaitForSingleObject(wakeEvent, wait);
    }
}

void CBaseReferenceClock::StopAdviseThread() {
    CAutoLock lock(&m_threadLock);
    // No thread starts after this, even for a request that comes while the derived clock is torn down.
    InterlockedExchange(&m_shutdown, 1);
    if (!m_thread) {
        return;
    }
    TriggerThread();
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}
