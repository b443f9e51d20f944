// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's sample buffer.
#include "tests/support/recording/RecordingObjects.h"

// Implements the sample buffer that the writer hands out: a block of at most maxLength bytes and
// the length in use, which the writer logs later. Only GetBuffer goes through the recorder and can
// be made to fail; the other methods answer straight from the fields.
STDMETHODIMP RecordingSample::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_INSSBuffer) {
        return E_NOINTERFACE;
    }
    *object = static_cast<INSSBuffer*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP RecordingSample::GetLength(DWORD* value) {
    *value = length;
    return S_OK;
}

STDMETHODIMP RecordingSample::SetLength(DWORD value) {
    // A refused length leaves the old one in place. The writer reads length bytes from data.
    if (value > maxLength) {
        return E_INVALIDARG;
    }
    length = value;
    return S_OK;
}

STDMETHODIMP RecordingSample::GetMaxLength(DWORD* value) {
    *value = maxLength;
    return S_OK;
}

STDMETHODIMP RecordingSample::GetBuffer(BYTE** buffer) {
    *buffer = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Sample.GetBuffer size=" + std::to_string(maxLength));
    if (SUCCEEDED(hr)) {
        *buffer = data.get();
    }
    return hr;
}

STDMETHODIMP RecordingSample::GetBufferAndLength(BYTE** buffer, DWORD* value) {
    *buffer = data.get();
    *value = length;
    return S_OK;
}
