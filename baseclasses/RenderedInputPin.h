// SPDX-License-Identifier: LGPL-2.1-or-later
// CRenderedInputPin: the input pin of a renderer, which completes the stream itself. At end of stream it
// reports EC_COMPLETE to the graph once per run: at once when the filter is running, else when it next runs.
// Activation and end of flush clear the end-of-stream and completion-reported marks.
//
// The marks have a lock of their own, taken by the streaming thread (EndOfStream) and the application's
// thread (Active, Run, EndFlush) and held by nothing else, so EndOfStream never waits for the filter's state
// lock. The event is sent with no lock of the pin held.
#pragma once

#include "baseclasses/BaseInputPin.h"

class CRenderedInputPin : public CBaseInputPin {
public:
    CRenderedInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);

    // VFW_E_WRONG_STATE while the filter is stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after a
    // runtime error (CheckStreaming); otherwise marks end of stream and reports completion if running.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    // Clears the marks, then the base's end of flush.
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // Clears the marks.
    HRESULT Active() override;
    // A new run: completion is reported at once if end of stream has arrived already.
    HRESULT Run(REFERENCE_TIME start) override;

private:
    void ClearMarks();
    // Sends EC_COMPLETE unless this run has reported it.
    void CompleteIfNotReported(LONG run);

    CCritSec m_marksLock;
    bool m_bAtEndOfStream;
    LONG m_completedRun; // the run that has reported completion; 0 for none
};
