// SPDX-License-Identifier: LGPL-2.1-or-later
// CRenderedInputPin: end-of-stream completion, once per run.
#include "baseclasses/RenderedInputPin.h"

#include "baseclasses/BaseFilter.h"

CRenderedInputPin::CRenderedInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                     LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, lock, phr, pinName), m_bAtEndOfStream(false), m_completedRun(0) {}

void CRenderedInputPin::ClearMarks() {
    CAutoLock lock(&m_marksLock);
    m_bAtEndOfStream = false;
    m_completedRun = 0;
}

void CRenderedInputPin::CompleteIfNotReported(LONG run) {
    {
        CAutoLock lock(&m_marksLock);
        if (run == 0 || !m_bAtEndOfStream || m_completedRun == run) {
            return;
        }
        m_completedRun = run;
    }
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK,
                           reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
}

HRESULT STDMETHODCALLTYPE CRenderedInputPin::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    {
        CAutoLock lock(&m_marksLock);
        m_bAtEndOfStream = true;
    }
    CompleteIfNotReported(m_pFilter->RunNumber());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRenderedInputPin::EndFlush() {
    ClearMarks();
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
    ClearMarks();
    return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME start) {
    HRESULT hr = CBaseInputPin::Run(start);
    if (FAILED(hr)) {
        return hr;
    }
    CompleteIfNotReported(m_pFilter->RunNumber());
    return S_OK;
}
