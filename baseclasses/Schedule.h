// SPDX-License-Identifier: LGPL-2.1-or-later
// CAMSchedule: the advise requests of a reference clock, ordered by due time. Advise fires every request
// that is due at a given time: a one-shot request sets its event and is dropped, a periodic one releases
// its semaphore once and comes due again a period later. The schedule's own event wakes whoever serves it
// (the clock's advise thread) when an earlier request arrives.
//
// Thread-safe; the schedule's lock is held by nothing else while it fires.
#pragma once

#include <cstdint>
#include <map>

#include "platform/CritSec.h"
#include "platform/dshow.h"

class CAMSchedule {
public:
    // The schedule owns the wake-up event and closes it.
    explicit CAMSchedule(HANDLE wakeEvent);
    ~CAMSchedule();
    CAMSchedule(const CAMSchedule&) = delete;
    CAMSchedule& operator=(const CAMSchedule&) = delete;

    // Adds a request due at `time` (100 ns units); a period above 0 makes it periodic with a semaphore,
    // else one-shot with an event. Returns its cookie (never 0), or 0 when memory runs out.
    DWORD_PTR AddAdvisePacket(REFERENCE_TIME time, REFERENCE_TIME period, HANDLE notify);
    // S_OK when the request was pending, else S_FALSE.
    HRESULT Unadvise(DWORD_PTR cookie);

    // Fires every request due at `now` or earlier, once each (a periodic request that fell behind comes due
    // again on its first period boundary after `now`); returns the due time of the next one, or kNoAdvise.
    REFERENCE_TIME Advise(REFERENCE_TIME now);
    REFERENCE_TIME GetNextAdviseTime();
    ULONG GetAdviseCount();

    HANDLE GetEvent() const { return m_wakeEvent; }

    static constexpr REFERENCE_TIME kNoAdvise = INT64_MAX;

private:
    struct Request {
        DWORD_PTR cookie;
        REFERENCE_TIME period; // 0 for a one-shot request
        HANDLE notify;         // an event, or a semaphore for a periodic request
    };

    CCritSec m_lock;
    HANDLE const m_wakeEvent;
    std::multimap<REFERENCE_TIME, Request> m_requests; // by due time
    DWORD_PTR m_nextCookie;
};
