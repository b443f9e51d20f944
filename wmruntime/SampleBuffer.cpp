// SPDX-License-Identifier: LGPL-2.1-or-later
// A sample buffer handed out by the writer.
#include "wmruntime/SampleBuffer.h"
#include "wmruntime/OutParameter.h"

#include <new>

namespace wmruntime {

SampleBuffer* SampleBuffer::Create(DWORD size) {
    // A zero-length sample still has a buffer to point at.
    std::unique_ptr<BYTE[]> storage(new (std::nothrow) BYTE[size == 0 ? 1 : size]());
    if (!storage) {
        return nullptr;
    }
    return new (std::nothrow) SampleBuffer(std::move(storage), size);
}

STDMETHODIMP SampleBuffer::QueryInterface(REFIID iid, void** object) {
    return QueryOwn(iid, IID_INSSBuffer, object);
}

STDMETHODIMP SampleBuffer::GetLength(DWORD* length) {
    return StoreResult(length, usedLength);
}

STDMETHODIMP SampleBuffer::SetLength(DWORD length) {
    if (length > maxLength) {
        return E_INVALIDARG;
    }
    usedLength = length;
    return S_OK;
}

STDMETHODIMP SampleBuffer::GetMaxLength(DWORD* length) {
    return StoreResult(length, maxLength);
}

STDMETHODIMP SampleBuffer::GetBuffer(BYTE** buffer) {
    if (!buffer) {
        return E_POINTER;
    }
    *buffer = bytes.get();
    return S_OK;
}

STDMETHODIMP SampleBuffer::GetBufferAndLength(BYTE** buffer, DWORD* length) {
    if (!buffer || !length) {
        return E_POINTER;
    }
    *buffer = bytes.get();
    *length = usedLength;
    return S_OK;
}

} // namespace wmruntime
