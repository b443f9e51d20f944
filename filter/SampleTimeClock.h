// SPDX-License-Identifier: LGPL-2.1-or-later
// SampleTimeClock: the reference clock that the filter offers. Its time is not the system's: it is the total
// duration of the samples the input pin has written since the clock last restarted, so it stands still
// between samples and moves in steps of one sample's duration.
//
// Threads: AddSample, MarkIdle and RestartAtZero come from the pin with the encoding lock held; GetTime from
// any thread; GetPrivateTime also from the base clock's advise thread. Every field is read and written under
// the base clock's lock, which GetTime already holds when it calls GetPrivateTime. The clock never takes the
// filter's or the encoding lock.
#pragma once

#include "baseclasses/BaseReferenceClock.h"

class SampleTimeClock : public CBaseReferenceClock {
public:
    // outer is the filter object's owner unknown, so the clock's IUnknown methods are the filter's. A base
    // that cannot make its schedule or start its advise thread stores E_OUTOFMEMORY or E_FAIL in *phr.
    SampleTimeClock(LPCSTR name, LPUNKNOWN outer, HRESULT* phr);
    // The advise thread stops before this clock's state goes, since it reads GetPrivateTime.
    ~SampleTimeClock() override;

    // Adds the sample's duration (stop minus start, 100 ns units) and marks the clock busy. A sample whose
    // time query fails changes nothing, and that failure is returned.
    HRESULT AddSample(IMediaSample* sample);
    // Marks the clock idle; the time stays, so it carries on across a flush or a stop.
    void MarkIdle();
    // Back to time 0, unless no sample came since construction or the last MarkIdle.
    void RestartAtZero();

    // The media time, 100 ns units.
    REFERENCE_TIME GetPrivateTime() override;
    // The media time when it moved past the last time reported (S_OK), else the last time again (S_FALSE).
    // E_POINTER for a null pointer.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;

private:
    REFERENCE_TIME mediaTime = 0;        // sum of the durations added since the last restart, 100 ns units
    bool idle = true;                    // no sample since construction or the last MarkIdle
    REFERENCE_TIME lastReportedTime = 0; // what GetTime returned last, 100 ns units
};
