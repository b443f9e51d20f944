// SPDX-License-Identifier: LGPL-2.1-or-later
// CPosPassThru: seeking and position calls handed to the upstream output pin.
#include "baseclasses/PosPassThru.h"

#include "platform/ComPtr.h"

CPosPassThru::CPosPassThru(LPCSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin)
    : CUnknown(name, outer), m_pPin(pin) {
    if (!pin && phr) {
        *phr = E_POINTER;
    }
}

HRESULT STDMETHODCALLTYPE CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMediaSeeking)) {
        *object = static_cast<IMediaSeeking*>(this);
    } else if (IsEqualIID(riid, IID_IMediaPosition)) {
        *object = static_cast<IMediaPosition*>(this);
    } else {
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

namespace {

// The upstream pin's interface: the input pin's peer asked for it. E_NOTIMPL when there is none, as a
// filter that cannot seek answers.
template <class T> HRESULT PeerInterface(IPin* pin, REFIID iid, T** result) {
    *result = nullptr;
    if (!pin) {
        return E_NOTIMPL;
    }
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.Receive())) || !peer) {
        return E_NOTIMPL;
    }
    if (FAILED(peer->QueryInterface(iid, reinterpret_cast<void**>(result))) || !*result) {
        *result = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

} // namespace

HRESULT CPosPassThru::GetPeer(IMediaSeeking** seeking) {
    return PeerInterface(m_pPin, IID_IMediaSeeking, seeking);
}

HRESULT CPosPassThru::GetPeer(IMediaPosition** position) {
    return PeerInterface(m_pPin, IID_IMediaPosition, position);
}

// Every forwarding method has the same shape: find the peer, call it with the same arguments.
#define FORWARD_TO_PEER(Interface, call)                                                                     \
    ComPtr<Interface> peer;                                                                                  \
    HRESULT hr = GetPeer(peer.Receive());                                                                    \
    if (FAILED(hr)) {                                                                                        \
        return hr;                                                                                           \
    }                                                                                                        \
    return peer->call

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCapabilities(DWORD* capabilities) {
    FORWARD_TO_PEER(IMediaSeeking, GetCapabilities(capabilities));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CheckCapabilities(DWORD* capabilities) {
    FORWARD_TO_PEER(IMediaSeeking, CheckCapabilities(capabilities));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsFormatSupported(const GUID* format) {
    FORWARD_TO_PEER(IMediaSeeking, IsFormatSupported(format));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::QueryPreferredFormat(GUID* format) {
    FORWARD_TO_PEER(IMediaSeeking, QueryPreferredFormat(format));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTimeFormat(GUID* format) {
    FORWARD_TO_PEER(IMediaSeeking, GetTimeFormat(format));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsUsingTimeFormat(const GUID* format) {
    FORWARD_TO_PEER(IMediaSeeking, IsUsingTimeFormat(format));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetTimeFormat(const GUID* format) {
    FORWARD_TO_PEER(IMediaSeeking, SetTimeFormat(format));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetDuration(LONGLONG* duration) {
    FORWARD_TO_PEER(IMediaSeeking, GetDuration(duration));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetStopPosition(LONGLONG* stop) {
    FORWARD_TO_PEER(IMediaSeeking, GetStopPosition(stop));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCurrentPosition(LONGLONG* current) {
    FORWARD_TO_PEER(IMediaSeeking, GetCurrentPosition(current));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                          LONGLONG source, const GUID* sourceFormat) {
    FORWARD_TO_PEER(IMediaSeeking, ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                     DWORD stopFlags) {
    FORWARD_TO_PEER(IMediaSeeking, SetPositions(current, currentFlags, stop, stopFlags));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    FORWARD_TO_PEER(IMediaSeeking, GetPositions(current, stop));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    FORWARD_TO_PEER(IMediaSeeking, GetAvailable(earliest, latest));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetRate(double rate) {
    FORWARD_TO_PEER(IMediaSeeking, SetRate(rate));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetRate(double* rate) {
    FORWARD_TO_PEER(IMediaSeeking, GetRate(rate));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPreroll(LONGLONG* preroll) {
    FORWARD_TO_PEER(IMediaSeeking, GetPreroll(preroll));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfoCount(UINT* count) {
    if (!count) {
        return E_POINTER;
    }
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** typeInfo) {
    if (typeInfo) {
        *typeInfo = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/,
                                                      LCID /*locale*/, DISPID* /*ids*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::Invoke(DISPID /*member*/, REFIID /*riid*/, LCID /*locale*/,
                                               WORD /*flags*/, DISPPARAMS* /*params*/, VARIANT* /*result*/,
                                               EXCEPINFO* /*exception*/, UINT* /*argumentError*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Duration(REFTIME* length) {
    FORWARD_TO_PEER(IMediaPosition, get_Duration(length));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_CurrentPosition(REFTIME time) {
    FORWARD_TO_PEER(IMediaPosition, put_CurrentPosition(time));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_CurrentPosition(REFTIME* time) {
    FORWARD_TO_PEER(IMediaPosition, get_CurrentPosition(time));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_StopTime(REFTIME* time) {
    FORWARD_TO_PEER(IMediaPosition, get_StopTime(time));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_StopTime(REFTIME time) {
    FORWARD_TO_PEER(IMediaPosition, put_StopTime(time));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_PrerollTime(REFTIME* time) {
    FORWARD_TO_PEER(IMediaPosition, get_PrerollTime(time));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_PrerollTime(REFTIME time) {
    FORWARD_TO_PEER(IMediaPosition, put_PrerollTime(time));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::put_Rate(double rate) {
    FORWARD_TO_PEER(IMediaPosition, put_Rate(rate));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Rate(double* rate) {
    FORWARD_TO_PEER(IMediaPosition, get_Rate(rate));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekForward(LONG* canSeek) {
    FORWARD_TO_PEER(IMediaPosition, CanSeekForward(canSeek));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekBackward(LONG* canSeek) {
    FORWARD_TO_PEER(IMediaPosition, CanSeekBackward(canSeek));
}
