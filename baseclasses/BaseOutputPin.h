// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseOutputPin: an output pin that delivers samples through the downstream pin's IMemInputPin. At
// connection it agrees on an allocator (the downstream pin's, else a new memory allocator) sized by
// DecideBufferSize; Active commits it and Inactive decommits it, so a streaming thread blocked in
// GetDeliveryBuffer wakes when the filter stops.
//
// Threads: connection, Active and Inactive come from the application's thread under the filter's state
// lock; GetDeliveryBuffer and the Deliver calls come from the filter's streaming thread.
#pragma once

#include "baseclasses/BasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
    ~CBaseOutputPin() override;

    // The downstream pin must offer IMemInputPin (VFW_E_NO_TRANSPORT otherwise).
    HRESULT CheckConnect(IPin* pin) override;
    // Agrees on the allocator (DecideAllocator).
    HRESULT CompleteConnect(IPin* receivePin) override;
    // Drops the allocator and the downstream IMemInputPin.
    HRESULT BreakConnect() override;
    // Commits the allocator; VFW_E_NO_ALLOCATOR when the connection has none.
    HRESULT Active() override;
    // Decommits the allocator; VFW_E_NO_ALLOCATOR when the connection has none.
    HRESULT Inactive() override;

    // IPin calls that only input pins take: E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // Sets the buffer count and size on the allocator the connection will use.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The downstream pin's allocator when it takes our buffer sizes, else a new memory allocator; then
    // NotifyAllocator. The allocator is returned with a reference.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);

    // A free buffer of the agreed allocator (waits for one); VFW_E_NOT_CONNECTED without a connection.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags);
    // Hands a sample to the downstream pin; VFW_E_NOT_CONNECTED without a connection.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

protected:
    // Asks the allocator for the buffers DecideBufferSize wants and tells the downstream pin about it.
    HRESULT OfferAllocator(IMemInputPin* pin, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& wanted);

    ComPtr<IMemInputPin> m_pInputPin;
    ComPtr<IMemAllocator> m_pAllocator;
};
