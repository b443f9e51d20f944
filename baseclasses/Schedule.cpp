// SPDX-License-Identifier: LGPL-2.1-or-later
// CAMSchedule: advise requests by due time.
#include "baseclasses/Schedule.h"

#include <new>

CAMSchedule::CAMSchedule(HANDLE wakeEvent) : m_wakeEvent(wakeEvent), m_nextCookie(1) {}

CAMSchedule::~CAMSchedule() {
    if (m_wakeEvent) {
        CloseHandle(m_wakeEvent);
    }
}

DWORD_PTR CAMSchedule::AddAdvisePacket(REFERENCE_TIME time, REFERENCE_TIME period, HANDLE notify) {
    bool earliest;
    DWORD_PTR cookie;
    {
        CAutoLock lock(&m_lock);
        cookie = m_nextCookie++;
        if (m_nextCookie == 0) {
            m_nextCookie = 1;
        }
        try {
            m_requests.emplace(time, Request{cookie, period > 0 ? period : 0, notify});
        } catch (const std::bad_alloc&) {
            return 0;
        }
        earliest = m_requests.begin()->second.cookie == cookie;
    }
    // Whoever serves the schedule sleeps until the request that was first; this one comes before it.
    if (earliest && m_wakeEvent) {
        SetEvent(m_wakeEvent);
    }
    return cookie;
}

HRESULT CAMSchedule::Unadvise(DWORD_PTR cookie) {
    CAutoLock lock(&m_lock);
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        if (it->second.cookie == cookie) {
            m_requests.erase(it);
            return S_OK;
        }
    }
    return S_FALSE;
}

REFERENCE_TIME CAMSchedule::Advise(REFERENCE_TIME now) {
    CAutoLock lock(&m_lock);
    while (!m_requests.empty() && m_requests.begin()->first <= now) {
        auto node = m_requests.extract(m_requests.begin());
        const Request& request = node.mapped();
        if (request.period == 0) {
            SetEvent(request.notify);
            continue;
        }
        ReleaseSemaphore(request.notify, 1, nullptr);
        // Periods that went by unserved are not made up: the request comes due on the first period
        // boundary after now. The node is reused, so rescheduling allocates nothing.
        REFERENCE_TIME steps = (now - node.key()) / request.period + 1;
        if (request.period > (kNoAdvise - node.key()) / steps) {
            continue; // its next time lies beyond the range of clock times: it never comes due again
        }
        node.key() += steps * request.period;
        m_requests.insert(std::move(node));
    }
    return m_requests.empty() ? kNoAdvise : m_requests.begin()->first;
}

REFERENCE_TIME CAMSchedule::GetNextAdviseTime() {
    CAutoLock lock(&m_lock);
    return m_requests.empty() ? kNoAdvise : m_requests.begin()->first;
}

ULONG CAMSchedule::GetAdviseCount() {
    CAutoLock lock(&m_lock);
    return static_cast<ULONG>(m_requests.size());
}
