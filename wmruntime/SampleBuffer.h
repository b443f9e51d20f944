// SPDX-License-Identifier: LGPL-2.1-or-later
// A sample buffer (INSSBuffer) from IWMWriter::AllocateSample: room for the allocated length, all of it in
// use until the caller says otherwise.
#pragma once

#include <memory>

#include "platform/wmsdk.h"
#include "platform/ComObject.h"

namespace wmruntime {

class SampleBuffer final : public SingleInterfaceObject<INSSBuffer> {
public:
    // A new buffer of that many bytes with one reference, or null when memory runs out.
    static SampleBuffer* Create(DWORD size);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;

    // INSSBuffer
    STDMETHODIMP GetLength(DWORD* length) override;
    STDMETHODIMP SetLength(DWORD length) override;
    STDMETHODIMP GetMaxLength(DWORD* length) override;
    STDMETHODIMP GetBuffer(BYTE** buffer) override;
    STDMETHODIMP GetBufferAndLength(BYTE** buffer, DWORD* length) override;

private:
    SampleBuffer(std::unique_ptr<BYTE[]> storage, DWORD size)
        : bytes(std::move(storage)), maxLength(size), usedLength(size) {}
    ~SampleBuffer() = default;

    std::unique_ptr<BYTE[]> bytes;
    DWORD maxLength;
    DWORD usedLength;
};

} // namespace wmruntime
