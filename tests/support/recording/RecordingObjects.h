// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's objects. Each logs every call it receives as "Object.Method key=value ..." and
// answers with what the failure script says (Recorder::Call). Methods that the encoding code does not use
// answer E_NOTIMPL and are logged all the same, so a test sees any call it did not expect.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "tests/support/recording/Recorder.h"

// The name under which an interface ID appears in the log.
std::string InterfaceName(REFIID iid);

// One object serves three COM interface families: the stream configuration chain up to
// IWMStreamConfig3, the media properties and the property vault. Each base brings its own
// IUnknown, so a plain conversion to IUnknown* is ambiguous; cast through one of the named bases
// first. One AddRef and Release pair overrides all three, so a reference taken through any
// interface keeps the whole object alive.
class RecordingStreamConfig final : public IWMStreamConfig3, public IWMMediaProps, public IWMPropertyVault {
public:
    RecordingStreamConfig();                                       // a new, empty stream
    explicit RecordingStreamConfig(const RecordingFormat& format); // a codec format

    // The stream's whole state as AddStream and SetProfile log it.
    std::string Describe() const;
    // Not a COM method and not logged, so the double can read the type without adding to the call
    // log. The reference is valid only while the stream lives.
    const StoredMediaType& MediaType() const { return mediaType; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    // Expands to AddRef, Release and the counter member, which starts at 1: the creator already
    // owns one reference to hand out. Release deletes the object at 0, so it must be made with
    // new, not on the stack or inside another object. Two AddRef calls after creation, for
    // example, need three Release calls.
    RECORDING_REFERENCES;

    // IWMStreamConfig
    STDMETHODIMP GetStreamType(GUID* type) override;
    STDMETHODIMP GetStreamNumber(WORD* number) override;
    STDMETHODIMP SetStreamNumber(WORD number) override;
    STDMETHODIMP GetStreamName(WCHAR* name, WORD* length) override;
    // The parameter is spelled with the SDK's own macro because override compiles only when the
    // signature matches the interface's declaration, whichever string type the macro stands for.
    STDMETHODIMP SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE name) override;
    STDMETHODIMP GetConnectionName(WCHAR* name, WORD* length) override;
    STDMETHODIMP SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE name) override;
    STDMETHODIMP GetBitrate(DWORD* bitRate) override;
    STDMETHODIMP SetBitrate(DWORD bitRate) override;
    STDMETHODIMP GetBufferWindow(DWORD* milliseconds) override;
    STDMETHODIMP SetBufferWindow(DWORD milliseconds) override;
    // IWMStreamConfig2
    STDMETHODIMP GetTransportType(WMT_TRANSPORT_TYPE* type) override;
    STDMETHODIMP SetTransportType(WMT_TRANSPORT_TYPE type) override;
    STDMETHODIMP AddDataUnitExtension(GUID system, WORD dataSize, BYTE* info, DWORD infoSize) override;
    STDMETHODIMP GetDataUnitExtensionCount(WORD* count) override;
    STDMETHODIMP GetDataUnitExtension(WORD index, GUID* system, WORD* dataSize, BYTE* info,
                                      DWORD* infoSize) override;
    STDMETHODIMP RemoveAllDataUnitExtensions() override;
    // IWMStreamConfig3
    STDMETHODIMP GetLanguage(WCHAR* language, WORD* length) override;
    STDMETHODIMP SetLanguage(LPWSTR language) override;
    // IWMMediaProps
    STDMETHODIMP GetType(GUID* type) override;
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* type) override;
    // IWMPropertyVault
    STDMETHODIMP GetPropertyCount(DWORD* count) override;
    STDMETHODIMP GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                   DWORD* size) override;
    STDMETHODIMP SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) override;
    STDMETHODIMP GetPropertyByIndex(DWORD index, WCHAR* name, DWORD* length, WMT_ATTR_DATATYPE* type,
                                    BYTE* value, DWORD* size) override;
    STDMETHODIMP CopyPropertiesFrom(IWMPropertyVault* vault) override;
    STDMETHODIMP Clear() override;

private:
    WORD streamNumber = 0;
    std::string streamName;
    std::string connectionName;
    std::string language;
    DWORD bitRate = 0;
    DWORD bufferWindow = 0;
    // Keyed by name, so a name has at most one entry, and iteration runs in name order rather than
    // in the order of the calls. Text built by iterating over it does not depend on the order in
    // which a caller set its properties.
    std::map<std::string, std::string> properties; // name -> "type=... value=..."
    // The format bytes live in this member's vector, so they do not depend on the buffer a caller
    // passed in.
    StoredMediaType mediaType;
};

// CreateNewStream only makes a stream; the stream joins the profile when AddStream is called with
// it.
class RecordingProfile final : public IWMProfile {
public:
    // Gives the concrete stream objects in the order of the AddStream calls, so the double can
    // read state that IWMProfile does not offer. Another AddStream may move the vector's elements,
    // so do not keep iterators or element references across one.
    const std::vector<ComPtr<RecordingStreamConfig>>& Streams() const { return streams; }
    std::string Describe() const;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    RECORDING_REFERENCES;

    // Of the methods below, only SetName, GetStreamCount, AddStream and CreateNewStream do any
    // work; the others log the call as unexpected and return E_NOTIMPL.
    STDMETHODIMP GetVersion(WMT_VERSION* version) override;
    STDMETHODIMP GetName(WCHAR* name, DWORD* length) override;
    STDMETHODIMP SetName(const WCHAR* name) override;
    STDMETHODIMP GetDescription(WCHAR* description, DWORD* length) override;
    STDMETHODIMP SetDescription(const WCHAR* description) override;
    STDMETHODIMP GetStreamCount(DWORD* count) override;
    STDMETHODIMP GetStream(DWORD index, IWMStreamConfig** config) override;
    STDMETHODIMP GetStreamByNumber(WORD number, IWMStreamConfig** config) override;
    STDMETHODIMP RemoveStream(IWMStreamConfig* config) override;
    STDMETHODIMP RemoveStreamByNumber(WORD number) override;
    STDMETHODIMP AddStream(IWMStreamConfig* config) override;
    STDMETHODIMP ReconfigStream(IWMStreamConfig* config) override;
    STDMETHODIMP CreateNewStream(REFGUID type, IWMStreamConfig** config) override;
    STDMETHODIMP GetMutualExclusionCount(DWORD* count) override;
    STDMETHODIMP GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) override;
    STDMETHODIMP RemoveMutualExclusion(IWMMutualExclusion* exclusion) override;
    STDMETHODIMP AddMutualExclusion(IWMMutualExclusion* exclusion) override;
    STDMETHODIMP CreateNewMutualExclusion(IWMMutualExclusion** exclusion) override;

private:
    std::string name;
    // Each entry owns the reference that AddStream took, so a stream stays alive and counted in
    // LiveObjects after the caller releases its own. A stream added twice has two entries.
    std::vector<ComPtr<RecordingStreamConfig>> streams;
};

class RecordingProfileManager final : public IWMProfileManager, public IWMCodecInfo3 {
public:
    RecordingProfileManager();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    RECORDING_REFERENCES;

    // IWMProfileManager
    STDMETHODIMP CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override;
    STDMETHODIMP LoadProfileByID(REFGUID id, IWMProfile** profile) override;
    STDMETHODIMP LoadProfileByData(const WCHAR* text, IWMProfile** profile) override;
    STDMETHODIMP SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) override;
    STDMETHODIMP GetSystemProfileCount(DWORD* count) override;
    STDMETHODIMP LoadSystemProfile(DWORD index, IWMProfile** profile) override;
    // IWMCodecInfo
    STDMETHODIMP GetCodecInfoCount(REFGUID type, DWORD* count) override;
    STDMETHODIMP GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) override;
    // Both indexes start at 0. The format index counts within the list that the codec's current
    // setting selects, so the same index can mean another format after SetCodecEnumerationSetting.
    STDMETHODIMP GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config) override;
    // IWMCodecInfo2
    STDMETHODIMP GetCodecName(REFGUID type, DWORD codec, WCHAR* name, DWORD* length) override;
    STDMETHODIMP GetCodecFormatDesc(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config,
                                    WCHAR* description, DWORD* length) override;
    // IWMCodecInfo3
    STDMETHODIMP GetCodecFormatProp(REFGUID type, DWORD codec, DWORD format, const WCHAR* name,
                                    WMT_ATTR_DATATYPE* valueType, BYTE* value, DWORD* size) override;
    STDMETHODIMP GetCodecProp(REFGUID type, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE* valueType,
                              BYTE* value, DWORD* size) override;
    // Set _VBRENABLED before counting or fetching formats: it switches the codec between its two
    // lists, and a count read earlier may not fit the new one.
    STDMETHODIMP SetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name,
                                            WMT_ATTR_DATATYPE valueType, const BYTE* value,
                                            DWORD size) override;
    STDMETHODIMP GetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name,
                                            WMT_ATTR_DATATYPE* valueType, BYTE* value, DWORD* size) override;

private:
    // The formats that codec enumerates now, by its "_VBRENABLED" setting.
    const std::vector<RecordingFormat>* Formats(DWORD codec);

    // Formats returns pointers into this copy, which is filled in the constructor and not changed
    // afterwards, so they hold for the manager's lifetime.
    std::vector<RecordingCodec> codecs; // the table as it was when this manager was made
    // Reading an absent key with operator[] inserts false, which selects the constant list.
    // Formats and SetCodecEnumerationSetting check the index first, so the map holds valid codec
    // indexes only.
    std::map<DWORD, bool> vbrEnabled;   // by codec index; constant bit rate until set
};

class RecordingInputProps final : public IWMInputMediaProps {
public:
    // Takes a copy of the current type, so SetMediaType on this object leaves the source as it
    // was.
    explicit RecordingInputProps(const StoredMediaType& current) : mediaType(current) {}
    const StoredMediaType& MediaType() const { return mediaType; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    RECORDING_REFERENCES;

    STDMETHODIMP GetType(GUID* type) override;
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetConnectionName(WCHAR* name, WORD* length) override;
    STDMETHODIMP GetGroupName(WCHAR* name, WORD* length) override;

private:
    StoredMediaType mediaType;
};

class RecordingSample final : public INSSBuffer {
public:
    // The bytes are left as they come: the writer's caller fills them.
    explicit RecordingSample(DWORD size)
        : data(new BYTE[size == 0 ? 1 : size]), maxLength(size), length(size) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    RECORDING_REFERENCES;

    STDMETHODIMP GetLength(DWORD* length) override;
    STDMETHODIMP SetLength(DWORD length) override;
    STDMETHODIMP GetMaxLength(DWORD* length) override;
    STDMETHODIMP GetBuffer(BYTE** buffer) override;
    STDMETHODIMP GetBufferAndLength(BYTE** buffer, DWORD* length) override;

    // At least one byte is allocated even for size 0, and the bytes start uninitialised, so they
    // must be written before anything reads them.
    std::unique_ptr<BYTE[]> data;
    DWORD maxLength;
    // Starts equal to maxLength: a sample made with size 4096 has both at 4096, and one made with
    // size 0 has both at 0 beside its one-byte block.
    DWORD length;
};

// The writing calls and the header attributes belong to one object with one reference count, so a
// pointer to either interface keeps the other usable.
class RecordingWriter final : public IWMWriter, public IWMHeaderInfo {
public:
    // Need not be virtual: Release runs its delete inside this final class, so this destructor
    // runs even when the last reference was held through an interface pointer.
    ~RecordingWriter();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    RECORDING_REFERENCES;

    // IWMWriter
    STDMETHODIMP SetProfileByID(REFGUID id) override;
    STDMETHODIMP SetProfile(IWMProfile* profile) override;
    STDMETHODIMP SetOutputFilename(const WCHAR* name) override;
    STDMETHODIMP GetInputCount(DWORD* count) override;
    STDMETHODIMP GetInputProps(DWORD input, IWMInputMediaProps** props) override;
    STDMETHODIMP SetInputProps(DWORD input, IWMInputMediaProps* props) override;
    STDMETHODIMP GetInputFormatCount(DWORD input, DWORD* count) override;
    STDMETHODIMP GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) override;
    STDMETHODIMP BeginWriting() override;
    STDMETHODIMP EndWriting() override;
    STDMETHODIMP AllocateSample(DWORD size, INSSBuffer** sample) override;
    STDMETHODIMP WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override;
    STDMETHODIMP Flush() override;
    // IWMHeaderInfo
    STDMETHODIMP GetAttributeCount(WORD stream, WORD* count) override;
    STDMETHODIMP GetAttributeByIndex(WORD index, WORD* stream, WCHAR* name, WORD* nameLength,
                                     WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override;
    STDMETHODIMP GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                    WORD* length) override;
    STDMETHODIMP SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                              WORD length) override;
    STDMETHODIMP GetMarkerCount(WORD* count) override;
    STDMETHODIMP GetMarker(WORD index, WCHAR* name, WORD* nameLength, QWORD* time) override;
    STDMETHODIMP AddMarker(LPCWSTR_WMSDK_TYPE_SAFE name, QWORD time) override;
    STDMETHODIMP RemoveMarker(WORD index) override;
    STDMETHODIMP GetScriptCount(WORD* count) override;
    STDMETHODIMP GetScript(WORD index, WCHAR* type, WORD* typeLength, WCHAR* command, WORD* commandLength,
                           QWORD* time) override;
    STDMETHODIMP AddScript(LPCWSTR_WMSDK_TYPE_SAFE type, LPCWSTR_WMSDK_TYPE_SAFE command,
                           QWORD time) override;
    STDMETHODIMP RemoveScript(WORD index) override;

private:
    void CloseFile();

    bool hasProfile = false;
    StoredMediaType inputType; // input 0's current type
    // Built on WCHAR rather than std::wstring, so it also fits a platform where WCHAR is not
    // wchar_t.
    std::basic_string<WCHAR> fileName;
    // A plain handle that does not close itself; null means that no file is open.
    std::FILE* file = nullptr; // open from BeginWriting to EndWriting
};
