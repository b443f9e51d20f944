// SPDX-License-Identifier: LGPL-2.1-or-later
// What every source pin that offers a byte stream for a parser to pull (MEDIATYPE_Stream, read through
// IAsyncReader) has alike. CAsyncReaderBase: the pin's IAsyncReader, an object of its own, since the
// interface's flush pair has the names and signatures of IPin's and one class cannot give both their own
// meaning; its IUnknown is the pin's, and it agrees on the allocator the reads fill. CAsyncOutputPin: the
// output pin that hands that object out and offers the stream's type, taking the type itself or one that
// leaves the subtype open.
#pragma once

#include "baseclasses/BasePin.h"
#include "baseclasses/MediaType.h"

class CAsyncReaderBase : public IAsyncReader {
public:
    // The pin owns this object.
    explicit CAsyncReaderBase(CBasePin* pin) : m_pin(pin) {}

    // IAsyncReader, then the pin's interfaces; the pin's reference count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // The caller's preferred allocator when it takes the properties (an alignment of at least 1), else a new
    // memory allocator with them.
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) override;

protected:
    ~CAsyncReaderBase() = default; // the pin's member, never deleted through this class

private:
    CBasePin* const m_pin; // no reference held
};

class CAsyncOutputPin : public CBasePin {
public:
    CAsyncOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);

    // IAsyncReader, then CBasePin's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    // The stream's type, or one of its major type that leaves the subtype open.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;

    // IPin calls that only input pins take.
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }

protected:
    // The reader the pin hands out, and the type it offers, null while it has no stream.
    virtual IAsyncReader* Reader() = 0;
    virtual const CMediaType* StreamType() const = 0;
};
