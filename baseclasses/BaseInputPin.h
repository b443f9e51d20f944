// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseInputPin: an input pin with IMemInputPin. It makes a memory allocator on request and records the one
// the upstream pin chooses, keeps the flushing and runtime-error marks, and checks the streaming state in
// Receive. Derived pins do their work in Receive after the base's check.
//
// Threads: connection, Active, Inactive, BeginFlush and EndFlush come from the application's thread under
// the filter's state lock; Receive, ReceiveMultiple and EndOfStream come from the upstream streaming
// thread and take no lock here.
#pragma once

#include <atomic>

#include "baseclasses/BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // IMemInputPin, then CBasePin's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IMemInputPin. GetAllocator makes a CMemAllocator on the first request and hands out the pin's
    // allocator; NotifyAllocator records the upstream pin's choice.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // E_NOTIMPL: no requirements.
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    // The streaming check (CheckStreaming); a sample that brings a media type the pin refuses sets the
    // runtime-error mark, sends EC_ERRORABORT and returns VFW_E_INVALIDMEDIATYPE.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    // Receive for each sample in turn, stopping at the first result other than S_OK.
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    // S_OK (Receive may block) when the filter has no output pin or a downstream pin may block, else
    // S_FALSE.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin. BeginFlush sets the flushing mark, EndFlush clears it and the runtime-error mark, both under the
    // state lock.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // Clears the runtime-error mark; with an allocator clears the flushing mark and decommits the
    // allocator, without one returns VFW_E_NO_ALLOCATOR.
    HRESULT Inactive() override;
    // Drops the allocator.
    HRESULT BreakConnect() override;

    bool IsFlushing() const { return m_bFlushing.load(); }
    bool IsReadOnly() const { return m_bReadOnly; }
    // S_OK when samples may be received: VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE (filter stopped), S_FALSE
    // (flushing) or VFW_E_RUNTIME_ERROR otherwise.
    HRESULT CheckStreaming();

protected:
    // Marks a runtime error: samples are refused until the next Inactive or EndFlush.
    void SetRuntimeError() { m_bRunTimeError = true; }

    ComPtr<IMemAllocator> m_pAllocator;
    bool m_bReadOnly;
    std::atomic<bool> m_bFlushing;
    std::atomic<bool> m_bRunTimeError;
};
