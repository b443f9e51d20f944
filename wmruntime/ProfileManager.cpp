// SPDX-License-Identifier: LGPL-2.1-or-later
// The profile manager and the codec enumeration it answers for.
#include "wmruntime/ProfileManager.h"

#include <cstring>
#include <new>

#include "platform/ComGuard.h"
#include "wmruntime/WmProfile.h"
#include "wmruntime/StreamConfig.h"
#include "wmruntime/CallerText.h"
#include "wmruntime/wma/Codecs.h"

namespace wmruntime {

namespace {

// A codec format as a stream configuration: no stream number or name yet, the format's real bit rate, the
// default buffer window and the format's rate mode in the property vault.
StreamSettings CodecFormatSettings(const CodecFormat& format) {
    StreamSettings settings;
    settings.bitrate = format.EncoderBitrate();
    settings.mediaType =
        MediaType::Audio(WMMEDIASUBTYPE_WMAudioV8, format.blockAlign, format.FormatBlock(false));
    BOOL variable = format.quality != 0;
    settings.properties.Set(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&variable),
                            sizeof(variable));
    return settings;
}

bool IsName(const WCHAR* name, const WCHAR* expected) {
    return name && WideString(name) == expected;
}

} // namespace

ProfileManager* ProfileManager::Create() {
    return new (std::nothrow) ProfileManager();
}

STDMETHODIMP ProfileManager::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IWMProfileManager) {
        *object = static_cast<IWMProfileManager*>(this);
    } else if (iid == IID_IWMCodecInfo || iid == IID_IWMCodecInfo2 || iid == IID_IWMCodecInfo3) {
        *object = static_cast<IWMCodecInfo3*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP ProfileManager::CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) {
    return GuardedCall([&]() -> HRESULT {
        if (!profile) {
            return E_POINTER;
        }
        *profile = nullptr;
        if (version != WMT_VER_4_0 && version != WMT_VER_7_0 && version != WMT_VER_8_0 &&
            version != WMT_VER_9_0) {
            return E_INVALIDARG;
        }
        return HandOutNewObject(Profile::Create(version), IID_IWMProfile, reinterpret_cast<void**>(profile));
    });
}

STDMETHODIMP ProfileManager::LoadProfileByID(REFGUID, IWMProfile**) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::LoadProfileByData(const WCHAR*, IWMProfile**) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::SaveProfile(IWMProfile*, WCHAR*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::GetSystemProfileCount(DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::LoadSystemProfile(DWORD, IWMProfile**) {
    return E_NOTIMPL;
}

const std::vector<CodecFormat>* ProfileManager::Formats(REFGUID mediaType, DWORD codecIndex) const {
    if (mediaType != WMMEDIATYPE_Audio || codecIndex >= wma::kOfferedCodecCount) {
        return nullptr;
    }
    // The encoder works in one pass only, so a two-pass enumeration honestly lists nothing.
    static const std::vector<CodecFormat> kNoFormats;
    if (passes == 2) {
        return &kNoFormats;
    }
    return variableBitrate ? &QualityFormats() : &ConstantBitrateFormats();
}

STDMETHODIMP ProfileManager::GetCodecInfoCount(REFGUID mediaType, DWORD* count) {
    return GuardedCall([&]() -> HRESULT {
        if (!count) {
            return E_POINTER;
        }
        *count = mediaType == WMMEDIATYPE_Audio ? wma::kOfferedCodecCount : 0;
        return S_OK;
    });
}

STDMETHODIMP ProfileManager::GetCodecFormatCount(REFGUID mediaType, DWORD codecIndex, DWORD* count) {
    return GuardedCall([&]() -> HRESULT {
        if (!count) {
            return E_POINTER;
        }
        const std::vector<CodecFormat>* formats = Formats(mediaType, codecIndex);
        if (!formats) {
            return E_INVALIDARG;
        }
        *count = static_cast<DWORD>(formats->size());
        return S_OK;
    });
}

STDMETHODIMP ProfileManager::GetCodecFormat(REFGUID mediaType, DWORD codecIndex, DWORD formatIndex,
                                            IWMStreamConfig** config) {
    return GuardedCall([&]() -> HRESULT {
        if (!config) {
            return E_POINTER;
        }
        *config = nullptr;
        const std::vector<CodecFormat>* formats = Formats(mediaType, codecIndex);
        if (!formats || formatIndex >= formats->size()) {
            return E_INVALIDARG;
        }
        return HandOutNewObject(StreamConfig::Create(CodecFormatSettings((*formats)[formatIndex])),
                                IID_IWMStreamConfig, reinterpret_cast<void**>(config));
    });
}

STDMETHODIMP ProfileManager::GetCodecName(REFGUID, DWORD, WCHAR*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::GetCodecFormatDesc(REFGUID, DWORD, DWORD, IWMStreamConfig**, WCHAR*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::GetCodecFormatProp(REFGUID, DWORD, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*,
                                                BYTE*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::GetCodecProp(REFGUID, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP ProfileManager::SetCodecEnumerationSetting(REFGUID mediaType, DWORD codecIndex,
                                                        const WCHAR* name, WMT_ATTR_DATATYPE type,
                                                        const BYTE* value, DWORD size) {
    return GuardedCall([&]() -> HRESULT {
        if (!name || !value) {
            return E_POINTER;
        }
        if (!Formats(mediaType, codecIndex)) {
            return E_INVALIDARG;
        }
        DWORD number = 0;
        if (size != sizeof(number)) {
            return E_INVALIDARG;
        }
        std::memcpy(&number, value, sizeof(number));
        if (IsName(name, g_wszVBREnabled)) {
            if (type != WMT_TYPE_BOOL) {
                return E_INVALIDARG;
            }
            variableBitrate = number != 0;
            return S_OK;
        }
        if (IsName(name, g_wszNumPasses)) {
            if (type != WMT_TYPE_DWORD) {
                return E_INVALIDARG;
            }
            if (number != 1 && number != 2) {
                return NS_E_INVALID_NUM_PASSES;
            }
            passes = number;
            return S_OK;
        }
        return NS_E_UNSUPPORTED_PROPERTY;
    });
}

STDMETHODIMP ProfileManager::GetCodecEnumerationSetting(REFGUID mediaType, DWORD codecIndex,
                                                        const WCHAR* name, WMT_ATTR_DATATYPE* type,
                                                        BYTE* value, DWORD* size) {
    return GuardedCall([&]() -> HRESULT {
        if (!name || !type || !size) {
            return E_POINTER;
        }
        if (!Formats(mediaType, codecIndex)) {
            return E_INVALIDARG;
        }
        DWORD number = 0;
        if (IsName(name, g_wszVBREnabled)) {
            *type = WMT_TYPE_BOOL;
            number = variableBitrate ? TRUE : FALSE;
        } else if (IsName(name, g_wszNumPasses)) {
            *type = WMT_TYPE_DWORD;
            number = passes;
        } else {
            return NS_E_UNSUPPORTED_PROPERTY;
        }
        const DWORD room = *size;
        *size = sizeof(number);
        if (!value) {
            return S_OK;
        }
        if (room < sizeof(number)) {
            return ASF_E_BUFFERTOOSMALL;
        }
        std::memcpy(value, &number, sizeof(number));
        return S_OK;
    });
}

} // namespace wmruntime
