// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's stream configuration: a codec format, or the stream a profile receives.
#include "tests/support/recording/RecordingObjects.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps the settings of one stream and records how they are set and read. The working methods log
// the call with its arguments first, and the recorder's answer decides the rest: on failure the
// code goes back and the stored fields stay as they were, on success the value is stored or handed
// out. Methods logged as "unexpected" return E_NOTIMPL and touch nothing. Describe puts the stored
// state into one piece of log text.
std::string Number(unsigned long value) {
    return std::to_string(value);
}

// An attribute or property value as the log shows it: a 4-byte value as a number, anything else as hex.
std::string ValueText(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) {
    std::string text = "type=" + Number(type) + " size=" + Number(size) + " value=";
    // The size decides, not the type: any 4 bytes are shown as a number, so 01 00 00 00 reads
    // "size=4 value=1".
    if (value != nullptr && size == 4) {
        DWORD number;
        // The bytes come through a BYTE pointer that need not be aligned for a DWORD, hence the
        // copy.
        std::memcpy(&number, value, 4);
        return text + Number(number);
    }
    return text + (value != nullptr ? HexText(value, size) : "(null)");
}

} // namespace

// Gives the readable name of an interface for the log, found by a linear search of the table. An
// id that is not in the table is still logged, as its GUID text, so an unforeseen query can be
// identified.
std::string InterfaceName(REFIID iid) {
    static const struct {
        const IID* iid;
        const char* name;
    } names[] = {
        {&IID_IUnknown, "IUnknown"},
        {&IID_IWMProfileManager, "IWMProfileManager"},
        {&IID_IWMCodecInfo, "IWMCodecInfo"},
        {&IID_IWMCodecInfo2, "IWMCodecInfo2"},
        {&IID_IWMCodecInfo3, "IWMCodecInfo3"},
        {&IID_IWMProfile, "IWMProfile"},
        {&IID_IWMStreamConfig, "IWMStreamConfig"},
        {&IID_IWMStreamConfig2, "IWMStreamConfig2"},
        {&IID_IWMStreamConfig3, "IWMStreamConfig3"},
        {&IID_IWMMediaProps, "IWMMediaProps"},
        {&IID_IWMInputMediaProps, "IWMInputMediaProps"},
        {&IID_IWMPropertyVault, "IWMPropertyVault"},
        {&IID_IWMWriter, "IWMWriter"},
        {&IID_IWMHeaderInfo, "IWMHeaderInfo"},
        {&IID_INSSBuffer, "INSSBuffer"},
    };
    for (const auto& entry : names) {
        if (*entry.iid == iid) {
            return entry.name;
        }
    }
    return GuidText(iid);
}

// A stream made without a format is already audio, so GetStreamType and GetType have an answer
// before SetMediaType is called.
RecordingStreamConfig::RecordingStreamConfig() {
    mediaType.type.majortype = WMMEDIATYPE_Audio;
}

RecordingStreamConfig::RecordingStreamConfig(const RecordingFormat& format) : bitRate(format.bitRate) {
    WM_MEDIA_TYPE& type = mediaType.type;
    type.majortype = WMMEDIATYPE_Audio;
    // An audio subtype is the base GUID with the format tag as its first field: tag 0x0161 gives
    // 00000161-0000-0010-8000-00AA00389B71.
    type.subtype = WMMEDIASUBTYPE_Base;
    type.subtype.Data1 = format.formatTag;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = format.blockAlign;
    type.formattype = format.formatType;
    mediaType.format = FormatBlock(format);
    // Taken from the finished block, so the size always agrees with the bytes built from the
    // format.
    type.cbFormat = static_cast<ULONG>(mediaType.format.size());
}

std::string RecordingStreamConfig::Describe() const {
    std::string text = "number=" + Number(streamNumber) + " name=" + Quoted(streamName) +
                       " connection=" + Quoted(connectionName) + " bitrate=" + Number(bitRate) +
                       " window=" + Number(bufferWindow) + " language=" + Quoted(language);
    // The value text holds spaces itself, so parentheses keep each property together, as in
    // property:Name=(type=0 size=4 value=1).
    for (const auto& property : properties) {
        text += " property:" + property.first + "=(" + property.second + ")";
    }
    return text + " " + mediaType.Describe();
}

STDMETHODIMP RecordingStreamConfig::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    // The query is logged before the id is looked at, so unsupported interfaces appear in the log
    // too. The out pointer is already null by then and stays null on either kind of failure.
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.QueryInterface iid=" + InterfaceName(iid));
    if (FAILED(hr)) {
        return hr;
    }
    // The older stream interfaces are bases of IWMStreamConfig3, so one pointer serves them all.
    // The media properties and the property vault are separate bases with their own pointers,
    // which is why each branch casts to its own type.
    if (iid == IID_IUnknown || iid == IID_IWMStreamConfig || iid == IID_IWMStreamConfig2 ||
        iid == IID_IWMStreamConfig3) {
        *object = static_cast<IWMStreamConfig3*>(this);
    } else if (iid == IID_IWMMediaProps) {
        *object = static_cast<IWMMediaProps*>(this);
    } else if (iid == IID_IWMPropertyVault) {
        *object = static_cast<IWMPropertyVault*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The caller receives a reference of its own and must release it.
    AddRef();
    return S_OK;
}

STDMETHODIMP RecordingStreamConfig::GetStreamType(GUID* type) {
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.GetStreamType");
    // On a scripted failure the caller's variable is not written, and the other getters keep to
    // the same rule.
    if (SUCCEEDED(hr)) {
        *type = mediaType.type.majortype;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetStreamNumber(WORD* number) {
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.GetStreamNumber");
    if (SUCCEEDED(hr)) {
        *number = streamNumber;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::SetStreamNumber(WORD number) {
    // The number is logged even when the call is made to fail, so the log shows what was asked for
    // and Describe what was accepted.
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.SetStreamNumber number=" + Number(number));
    if (SUCCEEDED(hr)) {
        streamNumber = number;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetStreamName(WCHAR*, WORD*) {
    // The recorder's answer is dropped, so a scripted result cannot change E_NOTIMPL. As
    // "unexpected" follows a space, CallNames still gives the plain method name.
    Recorder::Instance().Call("StreamConfig.GetStreamName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE name) {
    // Quotes let RecordingRuntime::Field read a name with spaces, which would otherwise end at the
    // first one.
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.SetStreamName name=" + Quoted(WideText(name)));
    if (SUCCEEDED(hr)) {
        streamName = WideText(name);
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetConnectionName(WCHAR*, WORD*) {
    Recorder::Instance().Call("StreamConfig.GetConnectionName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE name) {
    const HRESULT hr =
        Recorder::Instance().Call("StreamConfig.SetConnectionName name=" + Quoted(WideText(name)));
    if (SUCCEEDED(hr)) {
        connectionName = WideText(name);
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetBitrate(DWORD* value) {
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.GetBitrate");
    if (SUCCEEDED(hr)) {
        *value = bitRate;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::SetBitrate(DWORD value) {
    // Changes the stream's bit rate alone. The average byte rate inside the stored format block is
    // left as it is, so the two can differ after this call.
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.SetBitrate bitrate=" + Number(value));
    if (SUCCEEDED(hr)) {
        bitRate = value;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetBufferWindow(DWORD* milliseconds) {
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.GetBufferWindow");
    if (SUCCEEDED(hr)) {
        *milliseconds = bufferWindow;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::SetBufferWindow(DWORD milliseconds) {
    // The window is stored as given, in milliseconds, with no range check.
    const HRESULT hr =
        Recorder::Instance().Call("StreamConfig.SetBufferWindow window=" + Number(milliseconds));
    if (SUCCEEDED(hr)) {
        bufferWindow = milliseconds;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetTransportType(WMT_TRANSPORT_TYPE*) {
    Recorder::Instance().Call("StreamConfig.GetTransportType unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::SetTransportType(WMT_TRANSPORT_TYPE) {
    Recorder::Instance().Call("StreamConfig.SetTransportType unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::AddDataUnitExtension(GUID, WORD, BYTE*, DWORD) {
    Recorder::Instance().Call("StreamConfig.AddDataUnitExtension unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::GetDataUnitExtensionCount(WORD*) {
    Recorder::Instance().Call("StreamConfig.GetDataUnitExtensionCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::GetDataUnitExtension(WORD, GUID*, WORD*, BYTE*, DWORD*) {
    Recorder::Instance().Call("StreamConfig.GetDataUnitExtension unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::RemoveAllDataUnitExtensions() {
    Recorder::Instance().Call("StreamConfig.RemoveAllDataUnitExtensions unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::GetLanguage(WCHAR*, WORD*) {
    Recorder::Instance().Call("StreamConfig.GetLanguage unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::SetLanguage(LPWSTR tag) {
    // The tag is only recorded, not checked against known languages.
    const HRESULT hr =
        Recorder::Instance().Call("StreamConfig.SetLanguage language=" + Quoted(WideText(tag)));
    if (SUCCEEDED(hr)) {
        language = WideText(tag);
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetType(GUID* type) {
    // Returns the same major type as GetStreamType, but logs under another name, so a test can
    // tell which interface was asked.
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.GetType");
    if (SUCCEEDED(hr)) {
        *type = mediaType.type.majortype;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
    // A null type asks for the size alone. In that case *size is not read here, so the caller need
    // not set it first; with a buffer it must hold the buffer's size.
    const HRESULT hr = Recorder::Instance().Call(std::string("StreamConfig.GetMediaType ") +
                                                 (type == nullptr ? "query" : "copy size=" + Number(*size)));
    if (FAILED(hr)) {
        return hr;
    }
    // CopyOut serves both the size query and the copy, and its result becomes the result of the
    // call.
    return mediaType.CopyOut(type, size);
}

STDMETHODIMP RecordingStreamConfig::SetMediaType(WM_MEDIA_TYPE* type) {
    // The caller's type is taken into a local first, so the logged text and the stored value come
    // from the same object. A failure discards the local and leaves mediaType unchanged. The
    // pointer must not be null.
    StoredMediaType given;
    given.Assign(*type);
    const HRESULT hr = Recorder::Instance().Call("StreamConfig.SetMediaType " + given.Describe());
    if (SUCCEEDED(hr)) {
        mediaType = given;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetPropertyCount(DWORD*) {
    Recorder::Instance().Call("StreamConfig.GetPropertyCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::GetPropertyByName(const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) {
    // Properties can be set but not read back through the vault; what was set appears in Describe.
    Recorder::Instance().Call("StreamConfig.GetPropertyByName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value,
                                                DWORD size) {
    // The same text goes into the log and into properties. The raw bytes are not kept, and setting
    // a name again replaces its earlier text.
    const std::string text = ValueText(type, value, size);
    const HRESULT hr =
        Recorder::Instance().Call("StreamConfig.SetProperty name=" + WideText(name) + " " + text);
    if (SUCCEEDED(hr)) {
        properties[WideText(name)] = text;
    }
    return hr;
}

STDMETHODIMP RecordingStreamConfig::GetPropertyByIndex(DWORD, WCHAR*, DWORD*, WMT_ATTR_DATATYPE*, BYTE*,
                                                       DWORD*) {
    Recorder::Instance().Call("StreamConfig.GetPropertyByIndex unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::CopyPropertiesFrom(IWMPropertyVault*) {
    Recorder::Instance().Call("StreamConfig.CopyPropertiesFrom unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingStreamConfig::Clear() {
    // Logs the call but removes nothing, so properties set before it remain in Describe.
    Recorder::Instance().Call("StreamConfig.Clear unexpected");
    return E_NOTIMPL;
}
