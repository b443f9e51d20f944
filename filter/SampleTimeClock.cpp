// SPDX-License-Identifier: LGPL-2.1-or-later
// The sample-time clock: media time from the durations of the samples written.
#include "filter/SampleTimeClock.h"

SampleTimeClock::SampleTimeClock(LPCSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseReferenceClock(name, outer, phr) {}

SampleTimeClock::~SampleTimeClock() {
    StopAdviseThread();
}

HRESULT SampleTimeClock::AddSample(IMediaSample* sample) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr)) {
        return hr;
    }
    CAutoLock lock(ClockLock());
    idle = false;
    mediaTime += stop - start;
    return S_OK;
}

void SampleTimeClock::MarkIdle() {
    CAutoLock lock(ClockLock());
    idle = true;
}

void SampleTimeClock::RestartAtZero() {
    CAutoLock lock(ClockLock());
    if (idle) {
        return;
    }
    mediaTime = 0;
    lastReportedTime = 0;
}

REFERENCE_TIME SampleTimeClock::GetPrivateTime() {
    CAutoLock lock(ClockLock());
    return mediaTime;
}

HRESULT STDMETHODCALLTYPE SampleTimeClock::GetTime(REFERENCE_TIME* time) {
    if (!time) {
        return E_POINTER;
    }
    CAutoLock lock(ClockLock());
    HRESULT hr = S_FALSE;
    const REFERENCE_TIME now = GetPrivateTime();
    if (now > lastReportedTime) {
        lastReportedTime = now;
        hr = S_OK;
    }
    *time = lastReportedTime;
    return hr;
}
