// SPDX-License-Identifier: LGPL-2.1-or-later
// CBasePin: IPin and IQualityControl for a pin of a CBaseFilter. It runs the connection protocol for both
// directions (Connect on an output pin proposes types; ReceiveConnection on an input pin accepts or refuses
// them), keeps the connection and its media type, and the segment of NewSegment. A pin has no reference
// count of its own: AddRef and Release are its filter's, so the pin lives as long as the filter.
//
// Connection calls run under the filter's state lock.
#pragma once

#include <string>

#include "platform/ComPtr.h"
#include "platform/CritSec.h"
#include "baseclasses/MediaType.h"
#include "baseclasses/Unknown.h"
#include "platform/dshow.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // The filter owns the pin and must outlive it; the lock is the filter's state lock. phr is left as it
    // is (derived constructors store their failures in it).
    CBasePin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IPin, IQualityControl, then CUnknown's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    // The filter's.
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin. Connect tries the given type when it is complete; otherwise the receiving pin's types, then
    // ours, that match it. VFW_E_INVALID_DIRECTION on an input pin, VFW_E_ALREADY_CONNECTED,
    // VFW_E_NOT_STOPPED, or VFW_E_NO_ACCEPTABLE_TYPES when no type was taken.
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    // VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED, CheckConnect's failure, AcceptMediaType's refusal,
    // SetMediaType's or CompleteConnect's failure; each undoes the connection (BreakConnect).
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    // S_FALSE when not connected; VFW_E_NOT_STOPPED while the filter is active.
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    // A copy of the connection type; VFW_E_NOT_CONNECTED (and an emptied record) when not connected.
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    // The pin's name, in a CoTaskMemAlloc string.
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    // S_OK when AcceptMediaType takes the type, else S_FALSE.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    // Enumerates GetMediaType.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    // E_NOTIMPL: every input pin feeds every output pin.
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    // S_OK.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    // Records the segment; S_OK.
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl: no quality management here (E_NOTIMPL); the sink is kept without a reference.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* self, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // The pin's side of the protocol. CheckConnect refuses a pin of the same direction
    // (VFW_E_INVALID_DIRECTION); CompleteConnect, BreakConnect, Active, Inactive and Run do nothing here.
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT BreakConnect();
    // Active and Inactive are called by the filter, under its state lock, when it leaves and enters
    // Stopped (connected pins only); Run when it starts running.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);
    // S_OK to accept the type for a connection; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Whether the pin takes a type, the one answer behind QueryAccept, ReceiveConnection, AttemptConnection
    // and a sample's change of type: S_OK when CheckMediaType answers exactly S_OK. A plain refusal (another
    // success code, E_FAIL or E_INVALIDARG) becomes VFW_E_TYPE_NOT_ACCEPTED; a specific failure passes
    // through.
    HRESULT AcceptMediaType(const CMediaType* type);
    // Stores the connection type; S_OK or E_OUTOFMEMORY.
    virtual HRESULT SetMediaType(const CMediaType* type);
    // The pin's own types by position from 0: S_OK with the type, VFW_S_NO_MORE_ITEMS past the last. None
    // here.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Enumerators made before a change of the pin's own types report VFW_E_ENUM_OUT_OF_SYNC.
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    bool IsConnected() const { return static_cast<bool>(m_Connected); }
    // No reference given.
    IPin* GetConnected() const { return m_Connected.Get(); }
    bool IsStopped() const;
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::basic_string<WCHAR>& Name() const { return m_name; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    double CurrentRate() const { return m_dRate; }

protected:
    // Connects with one complete type: our AcceptMediaType, then the receiving pin's ReceiveConnection.
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Tries every type of the enumerator that matches the partial type, in order.
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT DisconnectInternal();

    const std::basic_string<WCHAR> m_name;
    const PIN_DIRECTION m_dir;
    CCritSec* const m_pLock;
    CBaseFilter* const m_pFilter; // no reference held: the filter owns the pin
    ComPtr<IPin> m_Connected;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    double m_dRate;
    IQualityControl* m_pQSink; // no reference held
    LONG m_typeVersion;
};
