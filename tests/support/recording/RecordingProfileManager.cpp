// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's profile manager and codec information, over the scripted codec table.
#include "tests/support/recording/RecordingObjects.h"

#include <cstring>

namespace {

// Takes DWORDs and the SDK's enums through one parameter type and prints them in decimal, so
// WMT_VER_9_0, which is 0x00090000, appears in the log as 589824.
std::string Number(unsigned long value) {
    return std::to_string(value);
}

} // namespace

// Takes the scripted table once. Codecs a test adds afterwards are not seen by this manager, which
// keeps its counts and indexes steady.
RecordingProfileManager::RecordingProfileManager() : codecs(Recorder::Instance().Codecs()) {}

STDMETHODIMP RecordingProfileManager::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    const HRESULT hr = Recorder::Instance().Call("ProfileManager.QueryInterface iid=" + InterfaceName(iid));
    if (FAILED(hr)) {
        return hr;
    }
    // The class has two IUnknown bases at different addresses. IUnknown is answered through the
    // IWMProfileManager base whichever interface the caller asks from, because COM callers compare
    // IUnknown pointers to tell whether two interfaces belong to the same object.
    if (iid == IID_IUnknown || iid == IID_IWMProfileManager) {
        *object = static_cast<IWMProfileManager*>(this);
    } else if (iid == IID_IWMCodecInfo || iid == IID_IWMCodecInfo2 || iid == IID_IWMCodecInfo3) {
        *object = static_cast<IWMCodecInfo3*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP RecordingProfileManager::CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) {
    *profile = nullptr;
    // The version is logged but neither checked nor passed to the profile.
    const HRESULT hr =
        Recorder::Instance().Call("ProfileManager.CreateEmptyProfile version=" + Number(version));
    if (FAILED(hr)) {
        return hr;
    }
    *profile = new RecordingProfile();
    return S_OK;
}

STDMETHODIMP RecordingProfileManager::LoadProfileByID(REFGUID, IWMProfile**) {
    Recorder::Instance().Call("ProfileManager.LoadProfileByID unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::LoadProfileByData(const WCHAR*, IWMProfile**) {
    Recorder::Instance().Call("ProfileManager.LoadProfileByData unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::SaveProfile(IWMProfile*, WCHAR*, DWORD*) {
    Recorder::Instance().Call("ProfileManager.SaveProfile unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::GetSystemProfileCount(DWORD*) {
    Recorder::Instance().Call("ProfileManager.GetSystemProfileCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::LoadSystemProfile(DWORD, IWMProfile**) {
    Recorder::Instance().Call("ProfileManager.LoadSystemProfile unexpected");
    return E_NOTIMPL;
}

// Returns null for an unknown codec, and checks that before touching vbrEnabled, whose operator[]
// would add an entry for the bad index. A codec with 3 constant and 2 quality formats gives the
// list of 3 until _VBRENABLED is set to a nonzero value, then the list of 2.
const std::vector<RecordingFormat>* RecordingProfileManager::Formats(DWORD codec) {
    if (codec >= codecs.size()) {
        return nullptr;
    }
    return vbrEnabled[codec] ? &codecs[codec].qualityFormats : &codecs[codec].constantFormats;
}

// A media type other than audio is not an error here: it has 0 codecs and S_OK, while the format
// calls below answer it with E_INVALIDARG.
STDMETHODIMP RecordingProfileManager::GetCodecInfoCount(REFGUID type, DWORD* count) {
    const HRESULT hr = Recorder::Instance().Call("CodecInfo.GetCodecInfoCount type=" + GuidText(type));
    if (FAILED(hr)) {
        return hr;
    }
    *count = type == WMMEDIATYPE_Audio ? static_cast<DWORD>(codecs.size()) : 0;
    return S_OK;
}

STDMETHODIMP RecordingProfileManager::GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) {
    const HRESULT hr = Recorder::Instance().Call("CodecInfo.GetCodecFormatCount type=" + GuidText(type) +
                                                 " codec=" + Number(codec));
    if (FAILED(hr)) {
        return hr;
    }
    // Looked up anew on each call, since the codec's setting may have changed since the last one.
    const std::vector<RecordingFormat>* formats = Formats(codec);
    if (type != WMMEDIATYPE_Audio || formats == nullptr) {
        return E_INVALIDARG;
    }
    *count = static_cast<DWORD>(formats->size());
    return S_OK;
}

STDMETHODIMP RecordingProfileManager::GetCodecFormat(REFGUID type, DWORD codec, DWORD format,
                                                     IWMStreamConfig** config) {
    *config = nullptr;
    const HRESULT hr = Recorder::Instance().Call("CodecInfo.GetCodecFormat type=" + GuidText(type) +
                                                 " codec=" + Number(codec) + " format=" + Number(format));
    if (FAILED(hr)) {
        return hr;
    }
    const std::vector<RecordingFormat>* formats = Formats(codec);
    // The order of the tests matters: formats must be known to be non-null before its size is
    // read. With 3 formats in the current list, indexes 0 to 2 pass and 3 is refused.
    if (type != WMMEDIATYPE_Audio || formats == nullptr || format >= formats->size()) {
        return E_INVALIDARG;
    }
    *config = static_cast<IWMStreamConfig3*>(new RecordingStreamConfig((*formats)[format]));
    return S_OK;
}

STDMETHODIMP RecordingProfileManager::GetCodecName(REFGUID, DWORD, WCHAR*, DWORD*) {
    Recorder::Instance().Call("CodecInfo.GetCodecName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::GetCodecFormatDesc(REFGUID, DWORD, DWORD, IWMStreamConfig**, WCHAR*,
                                                         DWORD*) {
    Recorder::Instance().Call("CodecInfo.GetCodecFormatDesc unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::GetCodecFormatProp(REFGUID, DWORD, DWORD, const WCHAR*,
                                                         WMT_ATTR_DATATYPE*, BYTE*, DWORD*) {
    Recorder::Instance().Call("CodecInfo.GetCodecFormatProp unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::GetCodecProp(REFGUID, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*,
                                                   DWORD*) {
    Recorder::Instance().Call("CodecInfo.GetCodecProp unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfileManager::SetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name,
                                                                 WMT_ATTR_DATATYPE valueType,
                                                                 const BYTE* value, DWORD size) {
    // Stays 0 when there is no value or its size is not that of a DWORD, and the log then shows
    // value=0 next to the size given. memcpy is used because a BYTE pointer need not be aligned
    // for a DWORD.
    DWORD number = 0;
    if (value != nullptr && size == sizeof(number)) {
        std::memcpy(&number, value, sizeof(number));
    }
    const std::string setting = WideText(name);
    // Logged before any check below, so settings that are then refused appear in the log as well.
    const HRESULT hr = Recorder::Instance().Call(
        "CodecInfo.SetCodecEnumerationSetting type=" + GuidText(type) + " codec=" + Number(codec) + " name=" +
        setting + " valueType=" + Number(valueType) + " size=" + Number(size) + " value=" + Number(number));
    if (FAILED(hr)) {
        return hr;
    }
    // Must come before the write to vbrEnabled, so that no entry is made for a codec that does not
    // exist.
    if (codec >= codecs.size() || size != sizeof(number)) {
        return E_INVALIDARG;
    }
    if (setting == "_VBRENABLED") {
        if (valueType != WMT_TYPE_BOOL) {
            return E_INVALIDARG;
        }
        // Any nonzero number counts as true. The change affects this codec in this manager only,
        // from the next count or format call on.
        vbrEnabled[codec] = number != 0;
    } else if (setting == "_PASSESUSED") {
        // The pass count is checked but not stored, so it does not change which formats are
        // listed: 1 and 2 are accepted, 0 and 3 are refused. A wrong value type gets the same
        // error code as a wrong number.
        if (valueType != WMT_TYPE_DWORD || number < 1 || number > 2) {
            return NS_E_INVALID_NUM_PASSES;
        }
    } else {
        return NS_E_UNSUPPORTED_PROPERTY;
    }
    return S_OK;
}

// A setting cannot be read back through the double; a test finds it in the logged
// SetCodecEnumerationSetting line instead.
STDMETHODIMP RecordingProfileManager::GetCodecEnumerationSetting(REFGUID, DWORD, const WCHAR*,
                                                                 WMT_ATTR_DATATYPE*, BYTE*, DWORD*) {
    Recorder::Instance().Call("CodecInfo.GetCodecEnumerationSetting unexpected");
    return E_NOTIMPL;
}
