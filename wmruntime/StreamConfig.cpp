// SPDX-License-Identifier: LGPL-2.1-or-later
// A stream configuration with its media type and property vault.
#include "wmruntime/StreamConfig.h"

#include <new>

#include "platform/ComGuard.h"
#include "wmruntime/AsfHeader.h"
#include "wmruntime/CallerText.h"
#include "wmruntime/OutParameter.h"

namespace wmruntime {

namespace {

// The stream numbers ASF can carry.
const WORD kHighestStreamNumber = 63;

} // namespace

StreamConfig* StreamConfig::Create(const StreamSettings& settings) {
    return new (std::nothrow) StreamConfig(settings);
}

STDMETHODIMP StreamConfig::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IWMStreamConfig || iid == IID_IWMStreamConfig2 ||
        iid == IID_IWMStreamConfig3) {
        *object = static_cast<IWMStreamConfig3*>(this);
    } else if (iid == IID_IWMMediaProps) {
        *object = static_cast<IWMMediaProps*>(this);
    } else if (iid == IID_IWMPropertyVault) {
        *object = static_cast<IWMPropertyVault*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP StreamConfig::GetStreamType(GUID* streamType) {
    return StoreResult(streamType, settings.streamType);
}

STDMETHODIMP StreamConfig::GetStreamNumber(WORD* streamNumber) {
    return StoreResult(streamNumber, settings.streamNumber);
}

STDMETHODIMP StreamConfig::SetStreamNumber(WORD streamNumber) {
    return GuardedCall([&]() -> HRESULT {
        if (streamNumber == 0 || streamNumber > kHighestStreamNumber) {
            return E_INVALIDARG;
        }
        settings.streamNumber = streamNumber;
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetStreamName(WCHAR* name, WORD* length) {
    return CopyWideText(settings.streamName, name, length);
}

STDMETHODIMP StreamConfig::SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE name) {
    return GuardedCall([&]() -> HRESULT {
        if (!name) {
            return E_POINTER;
        }
        if (!FitsAsfText(WideText(name))) {
            return E_INVALIDARG;
        }
        settings.streamName = WideText(name);
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetConnectionName(WCHAR* name, WORD* length) {
    return CopyWideText(settings.connectionName, name, length);
}

STDMETHODIMP StreamConfig::SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE name) {
    return GuardedCall([&]() -> HRESULT {
        if (!name) {
            return E_POINTER;
        }
        settings.connectionName = WideText(name);
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetBitrate(DWORD* bitsPerSecond) {
    return StoreResult(bitsPerSecond, settings.bitrate);
}

STDMETHODIMP StreamConfig::SetBitrate(DWORD bitsPerSecond) {
    return GuardedCall([&]() -> HRESULT {
        settings.bitrate = bitsPerSecond;
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetBufferWindow(DWORD* milliseconds) {
    return StoreResult(milliseconds, settings.bufferWindow);
}

STDMETHODIMP StreamConfig::SetBufferWindow(DWORD milliseconds) {
    return GuardedCall([&]() -> HRESULT {
        settings.bufferWindow = milliseconds;
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetTransportType(WMT_TRANSPORT_TYPE* type) {
    return StoreResult(type, settings.transport);
}

STDMETHODIMP StreamConfig::SetTransportType(WMT_TRANSPORT_TYPE type) {
    return GuardedCall([&]() -> HRESULT {
        if (type != WMT_Transport_Type_Unreliable && type != WMT_Transport_Type_Reliable) {
            return E_INVALIDARG;
        }
        settings.transport = type;
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::AddDataUnitExtension(GUID, WORD, BYTE*, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP StreamConfig::GetDataUnitExtensionCount(WORD* count) {
    return StoreResult(count, 0);
}

STDMETHODIMP StreamConfig::GetDataUnitExtension(WORD, GUID*, WORD*, BYTE*, DWORD*) {
    return E_INVALIDARG;
}

STDMETHODIMP StreamConfig::RemoveAllDataUnitExtensions() {
    return S_OK;
}

STDMETHODIMP StreamConfig::GetLanguage(WCHAR* language, WORD* length) {
    return CopyWideText(settings.language, language, length);
}

STDMETHODIMP StreamConfig::SetLanguage(LPWSTR language) {
    return GuardedCall([&]() -> HRESULT {
        if (!language) {
            return E_POINTER;
        }
        if (!FitsAsfLanguage(WideText(language))) {
            return E_INVALIDARG;
        }
        settings.language = WideText(language);
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetType(GUID* type) {
    return GetStreamType(type);
}

STDMETHODIMP StreamConfig::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
    return settings.mediaType.CopyOut(type, size);
}

STDMETHODIMP StreamConfig::SetMediaType(WM_MEDIA_TYPE* type) {
    return GuardedCall([&]() -> HRESULT {
        MediaType copy;
        const HRESULT hr = MediaType::FromCaller(type, &copy);
        if (FAILED(hr)) {
            return hr;
        }
        if (copy.MajorType() != settings.streamType) {
            return NS_E_INVALID_STREAM;
        }
        settings.mediaType = std::move(copy);
        return S_OK;
    });
}

STDMETHODIMP StreamConfig::GetPropertyCount(DWORD* count) {
    return StoreResult(count, static_cast<DWORD>(settings.properties.All().size()));
}

STDMETHODIMP StreamConfig::GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                             DWORD* size) {
    return GuardedCall([&]() -> HRESULT {
        if (!name) {
            return E_POINTER;
        }
        const TypedValue* entry = settings.properties.Find(WideText(name));
        if (!entry) {
            return NS_E_UNSUPPORTED_PROPERTY;
        }
        return TypedValues::CopyOut(*entry, type, value, size);
    });
}

STDMETHODIMP StreamConfig::SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) {
    return GuardedCall([&] { return settings.properties.Set(name, type, value, size); });
}

STDMETHODIMP StreamConfig::GetPropertyByIndex(DWORD index, WCHAR* name, DWORD* length,
                                              WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) {
    return GuardedCall([&]() -> HRESULT {
        const std::vector<TypedValue>& all = settings.properties.All();
        if (index >= all.size()) {
            return E_INVALIDARG;
        }
        const HRESULT hr = CopyWideText(all[index].name, name, length);
        if (FAILED(hr)) {
            return hr;
        }
        return TypedValues::CopyOut(all[index], type, value, size);
    });
}

STDMETHODIMP StreamConfig::CopyPropertiesFrom(IWMPropertyVault*) {
    return E_NOTIMPL;
}

STDMETHODIMP StreamConfig::Clear() {
    return GuardedCall([&]() -> HRESULT {
        settings.properties.Clear();
        return S_OK;
    });
}

} // namespace wmruntime
