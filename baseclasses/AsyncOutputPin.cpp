// SPDX-License-Identifier: LGPL-2.1-or-later
#include "baseclasses/AsyncOutputPin.h"

#include "baseclasses/MemAllocator.h"

HRESULT STDMETHODCALLTYPE CAsyncReaderBase::QueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IAsyncReader)) {
        *object = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    return m_pin->QueryInterface(riid, object);
}

ULONG STDMETHODCALLTYPE CAsyncReaderBase::AddRef() {
    return m_pin->AddRef();
}

ULONG STDMETHODCALLTYPE CAsyncReaderBase::Release() {
    return m_pin->Release();
}

HRESULT STDMETHODCALLTYPE CAsyncReaderBase::RequestAllocator(IMemAllocator* preferred,
                                                             ALLOCATOR_PROPERTIES* properties,
                                                             IMemAllocator** actual) {
    if (!properties || !actual) {
        return E_POINTER;
    }
    *actual = nullptr;
    ALLOCATOR_PROPERTIES wanted = *properties;
    if (wanted.cbAlign < 1) {
        wanted.cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES got = {};
    if (preferred && SUCCEEDED(preferred->SetProperties(&wanted, &got))) {
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    ComPtr<IMemAllocator> own;
    HRESULT hr = CreateMemoryAllocator(own.Receive());
    if (FAILED(hr) || FAILED(hr = own->SetProperties(&wanted, &got))) {
        return hr;
    }
    *actual = own.Detach();
    return S_OK;
}

CAsyncOutputPin::CAsyncOutputPin(LPCSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                 LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

HRESULT STDMETHODCALLTYPE CAsyncOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IAsyncReader)) {
        if (!object) {
            return E_POINTER;
        }
        return GetInterface(Reader(), object);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, object);
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType* type) {
    const CMediaType* ours = StreamType();
    if (!ours || !IsEqualGUID(*type->Type(), *ours->Type())) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return IsEqualGUID(*type->Subtype(), GUID_NULL) || IsEqualGUID(*type->Subtype(), *ours->Subtype())
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAsyncOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    const CMediaType* ours = StreamType();
    if (position > 0 || !ours) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(*ours);
}
