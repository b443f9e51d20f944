// SPDX-License-Identifier: LGPL-2.1-or-later
// The Windows Media Format runtime's interfaces for the Linux target, in the documented method order so that
// their vtables have the documented layout, with the media GUIDs, attribute names and result codes.
#pragma once

#include "platform/linux/sdk/combase.h"
#include "platform/linux/sdk/types.h"

typedef uint64_t QWORD;
typedef LPCWSTR LPCWSTR_WMSDK_TYPE_SAFE;

interface INSSBuffer;
interface IWMProfile;
interface IWMStreamConfig;
interface IWMMutualExclusion;
interface IWMInputMediaProps;

// A media type as the runtime hands it out: when it is returned into a caller's buffer, the format block
// that pbFormat points to lies in the same buffer, right behind the structure.
typedef struct _WMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize; // bytes per sample when bFixedSizeSamples is set
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat; // bytes at pbFormat
    BYTE* pbFormat;
} WM_MEDIA_TYPE;

// Flags of IWMWriter::WriteSample.
enum {
    WM_SF_CLEANPOINT = 0x1,
    WM_SF_DISCONTINUITY = 0x2,
    WM_SF_DATALOSS = 0x4,
};

typedef enum WMT_ATTR_DATATYPE {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3, // stored as a 32-bit BOOL
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
} WMT_ATTR_DATATYPE;

typedef enum WMT_TRANSPORT_TYPE {
    WMT_Transport_Type_Unreliable = 0,
    WMT_Transport_Type_Reliable = 1,
} WMT_TRANSPORT_TYPE;

typedef enum WMT_VERSION {
    WMT_VER_4_0 = 0x40000,
    WMT_VER_7_0 = 0x70000,
    WMT_VER_8_0 = 0x80000,
    WMT_VER_9_0 = 0x90000,
} WMT_VERSION;

// Names of the codec enumeration settings and stream properties, spelled as the SDK spells them.
static const WCHAR g_wszVBREnabled[] = u"_VBRENABLED";
static const WCHAR g_wszNumPasses[] = u"_PASSESUSED";
static const WCHAR g_wszWMUse_DRM[] = u"Use_DRM";
static const WCHAR g_wszWMDRM_Flags[] = u"DRM_Flags";
static const WCHAR g_wszWMDRM_Level[] = u"DRM_Level";

// Descriptive attributes of a file (stream 0). The first five are the content description's.
static const WCHAR g_wszWMTitle[] = u"Title";
static const WCHAR g_wszWMAuthor[] = u"Author";
static const WCHAR g_wszWMCopyright[] = u"Copyright";
static const WCHAR g_wszWMDescription[] = u"Description";
static const WCHAR g_wszWMRating[] = u"Rating";
static const WCHAR g_wszWMAlbumTitle[] = u"WM/AlbumTitle";
static const WCHAR g_wszWMAlbumArtist[] = u"WM/AlbumArtist";
static const WCHAR g_wszWMYear[] = u"WM/Year";
static const WCHAR g_wszWMGenre[] = u"WM/Genre";
static const WCHAR g_wszWMTrackNumber[] = u"WM/TrackNumber";
static const WCHAR g_wszWMComposer[] = u"WM/Composer";
static const WCHAR g_wszWMConductor[] = u"WM/Conductor";
static const WCHAR g_wszWMPartOfSet[] = u"WM/PartOfSet";
static const WCHAR g_wszWMLyrics[] = u"WM/Lyrics";
static const WCHAR g_wszWMPicture[] = u"WM/Picture"; // a WMT_TYPE_BINARY WM_PICTURE

// The value of a WM/Picture attribute as it is set and read: cbLength is sizeof(WM_PICTURE), and the
// structure points at the picture's parts. When it is read back, they lie in the same buffer behind it.
typedef struct _WMPicture {
    LPWSTR pwszMIMEType;
    BYTE bPictureType; // 3: the front cover
    LPWSTR pwszDescription;
    DWORD dwDataLen;
    BYTE* pbData;
} WM_PICTURE;

// Result codes of the runtime (facility NS), with their Windows values.
#define NS_E_FILE_WRITE _HRESULT_TYPEDEF_(0xC00D0018)
#define NS_E_INVALID_NAME _HRESULT_TYPEDEF_(0xC00D001C)
#define NS_E_FILE_OPEN_FAILED _HRESULT_TYPEDEF_(0xC00D001D)
#define NS_E_FILE_INIT_FAILED _HRESULT_TYPEDEF_(0xC00D001F)
#define NS_E_INVALID_REQUEST _HRESULT_TYPEDEF_(0xC00D002B)
#define NS_E_LATE_OPERATION _HRESULT_TYPEDEF_(0xC00D002E) // the writer is not ready for the sample yet
#define NS_E_INVALID_DATA _HRESULT_TYPEDEF_(0xC00D002F)
#define NS_E_INVALID_STREAM _HRESULT_TYPEDEF_(0xC00D003C)
#define NS_E_INCOMPATIBLE_FORMAT _HRESULT_TYPEDEF_(0xC00D0041)
#define NS_E_INVALID_INPUT_FORMAT _HRESULT_TYPEDEF_(0xC00D0BB8)
#define NS_E_INVALID_OUTPUT_FORMAT _HRESULT_TYPEDEF_(0xC00D0BBB)
#define NS_E_NOT_CONFIGURED _HRESULT_TYPEDEF_(0xC00D0BBC)
#define NS_E_AUDIO_CODEC_NOT_INSTALLED _HRESULT_TYPEDEF_(0xC00D0BC2)
#define NS_E_UNSUPPORTED_PROPERTY _HRESULT_TYPEDEF_(0xC00D0BCD)
#define NS_E_INVALID_NUM_PASSES _HRESULT_TYPEDEF_(0xC00D0BD5)
#define NS_E_ATTRIBUTE_READ_ONLY _HRESULT_TYPEDEF_(0xC00D0BD6)   // computed by the writer
#define NS_E_ATTRIBUTE_NOT_ALLOWED _HRESULT_TYPEDEF_(0xC00D0BD7) // not to be set in this context
// A caller's buffer is too small for what it asked for, and a named object that is not there (the ASF
// facility's own codes).
#define ASF_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0xC00D07D2)
#define ASF_E_NOTFOUND _HRESULT_TYPEDEF_(0xC00D07F0)

DEFINE_GUID(IID_INSSBuffer, 0xe1cd3524, 0x03d7, 0x11d2, 0x9e, 0xed, 0x00, 0x60, 0x97, 0xd2, 0xd7, 0xcf);
DEFINE_GUID(IID_IWMMediaProps, 0x96406bce, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff);
DEFINE_GUID(IID_IWMInputMediaProps, 0x96406bd5, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08,
            0xff);
DEFINE_GUID(IID_IWMStreamConfig, 0x96406bdc, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff);
DEFINE_GUID(IID_IWMStreamConfig2, 0x7688d8cb, 0xfc0d, 0x43bd, 0x94, 0x59, 0x5a, 0x8d, 0xec, 0x20, 0x0c, 0xfa);
DEFINE_GUID(IID_IWMStreamConfig3, 0xcb164104, 0x3aa9, 0x45a7, 0x9a, 0xc9, 0x4d, 0xae, 0xe1, 0x31, 0xd6, 0xe1);
DEFINE_GUID(IID_IWMProfile, 0x96406bdb, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff);
DEFINE_GUID(IID_IWMProfileManager, 0xd16679f2, 0x6ca0, 0x472d, 0x8d, 0x31, 0x2f, 0x5d, 0x55, 0xae, 0xe1,
            0x55);
DEFINE_GUID(IID_IWMCodecInfo, 0xa970f41e, 0x34de, 0x4a98, 0xb3, 0xba, 0xe4, 0xb3, 0xca, 0x75, 0x28, 0xf0);
DEFINE_GUID(IID_IWMCodecInfo2, 0xaa65e273, 0xb686, 0x4056, 0x91, 0xec, 0xdd, 0x76, 0x8d, 0x4d, 0xf7, 0x10);
DEFINE_GUID(IID_IWMCodecInfo3, 0x7e51f487, 0x4d93, 0x4f98, 0x8a, 0xb4, 0x27, 0xd0, 0x56, 0x5a, 0xdc, 0x51);
DEFINE_GUID(IID_IWMPropertyVault, 0x72995a79, 0x5090, 0x42a4, 0x9c, 0x8c, 0xd9, 0xd0, 0xb6, 0xd3, 0x4b, 0xe5);
DEFINE_GUID(IID_IWMWriter, 0x96406bd4, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff);
DEFINE_GUID(IID_IWMHeaderInfo, 0x96406bda, 0x2b2b, 0x11d3, 0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff);
DEFINE_GUID(IID_IWMHeaderInfo2, 0x15cf9781, 0x454e, 0x482e, 0xb3, 0x93, 0x85, 0xfa, 0xe4, 0x87, 0xa8, 0x10);
DEFINE_GUID(IID_IWMHeaderInfo3, 0x15cc68e3, 0x27cc, 0x4ecd, 0xb2, 0x22, 0x3f, 0x5d, 0x02, 0xd8, 0x0b, 0xd5);

// Media types and subtypes. An audio subtype carries the format tag in its first field.
DEFINE_GUID(WMMEDIASUBTYPE_Base, 0x00000000, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(WMMEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(WMMEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(WMMEDIASUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(WMMEDIASUBTYPE_WMAudioV8, 0x00000161, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b,
            0x71);
DEFINE_GUID(WMMEDIASUBTYPE_WMAudioV9, 0x00000162, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b,
            0x71);
DEFINE_GUID(WMMEDIASUBTYPE_WMAudio_Lossless, 0x00000163, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38,
            0x9b, 0x71);

// The format type of a WAVEFORMATEX format block.
DEFINE_GUID(WMFORMAT_WaveFormatEx, 0x05589f81, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59,
            0x5a);

// A buffer of sample data owned by the runtime.
interface INSSBuffer : public IUnknown {
    STDMETHOD(GetLength)(DWORD* length) PURE;
    STDMETHOD(SetLength)(DWORD length) PURE;
    STDMETHOD(GetMaxLength)(DWORD* length) PURE;
    STDMETHOD(GetBuffer)(BYTE** buffer) PURE;
    STDMETHOD(GetBufferAndLength)(BYTE** buffer, DWORD* length) PURE;
};

interface IWMMediaProps : public IUnknown {
    STDMETHOD(GetType)(GUID* type) PURE;
    // With a null type only the size in bytes that the media type and its format block need is stored.
    STDMETHOD(GetMediaType)(WM_MEDIA_TYPE* type, DWORD* size) PURE;
    STDMETHOD(SetMediaType)(WM_MEDIA_TYPE* type) PURE;
};

interface IWMInputMediaProps : public IWMMediaProps {
    STDMETHOD(GetConnectionName)(WCHAR* name, WORD* length) PURE;
    STDMETHOD(GetGroupName)(WCHAR* name, WORD* length) PURE;
};

interface IWMStreamConfig : public IUnknown {
    STDMETHOD(GetStreamType)(GUID* streamType) PURE;
    STDMETHOD(GetStreamNumber)(WORD* streamNumber) PURE;
    STDMETHOD(SetStreamNumber)(WORD streamNumber) PURE;
    STDMETHOD(GetStreamName)(WCHAR* name, WORD* length) PURE;
    STDMETHOD(SetStreamName)(LPCWSTR_WMSDK_TYPE_SAFE name) PURE;
    STDMETHOD(GetConnectionName)(WCHAR* name, WORD* length) PURE;
    STDMETHOD(SetConnectionName)(LPCWSTR_WMSDK_TYPE_SAFE name) PURE;
    STDMETHOD(GetBitrate)(DWORD* bitsPerSecond) PURE;
    STDMETHOD(SetBitrate)(DWORD bitsPerSecond) PURE;
    STDMETHOD(GetBufferWindow)(DWORD* milliseconds) PURE;
    STDMETHOD(SetBufferWindow)(DWORD milliseconds) PURE;
};

interface IWMStreamConfig2 : public IWMStreamConfig {
    STDMETHOD(GetTransportType)(WMT_TRANSPORT_TYPE* type) PURE;
    STDMETHOD(SetTransportType)(WMT_TRANSPORT_TYPE type) PURE;
    STDMETHOD(AddDataUnitExtension)
    (GUID extensionSystem, WORD extensionDataSize, BYTE* systemInfo, DWORD systemInfoSize) PURE;
    STDMETHOD(GetDataUnitExtensionCount)(WORD* count) PURE;
    STDMETHOD(GetDataUnitExtension)
    (WORD index, GUID* extensionSystem, WORD* extensionDataSize, BYTE* systemInfo,
     DWORD* systemInfoSize) PURE;
    STDMETHOD(RemoveAllDataUnitExtensions)() PURE;
};

interface IWMStreamConfig3 : public IWMStreamConfig2 {
    // The language is an RFC 1766 tag such as "en-us".
    STDMETHOD(GetLanguage)(WCHAR* language, WORD* length) PURE;
    STDMETHOD(SetLanguage)(LPWSTR language) PURE;
};

interface IWMProfile : public IUnknown {
    STDMETHOD(GetVersion)(WMT_VERSION* version) PURE;
    STDMETHOD(GetName)(WCHAR* name, DWORD* length) PURE;
    STDMETHOD(SetName)(const WCHAR* name) PURE;
    STDMETHOD(GetDescription)(WCHAR* description, DWORD* length) PURE;
    STDMETHOD(SetDescription)(const WCHAR* description) PURE;
    STDMETHOD(GetStreamCount)(DWORD* count) PURE;
    STDMETHOD(GetStream)(DWORD index, IWMStreamConfig** config) PURE;
    STDMETHOD(GetStreamByNumber)(WORD streamNumber, IWMStreamConfig** config) PURE;
    STDMETHOD(RemoveStream)(IWMStreamConfig* config) PURE;
    STDMETHOD(RemoveStreamByNumber)(WORD streamNumber) PURE;
    STDMETHOD(AddStream)(IWMStreamConfig* config) PURE;
    STDMETHOD(ReconfigStream)(IWMStreamConfig* config) PURE;
    STDMETHOD(CreateNewStream)(REFGUID streamType, IWMStreamConfig** config) PURE;
    STDMETHOD(GetMutualExclusionCount)(DWORD* count) PURE;
    STDMETHOD(GetMutualExclusion)(DWORD index, IWMMutualExclusion** exclusion) PURE;
    STDMETHOD(RemoveMutualExclusion)(IWMMutualExclusion* exclusion) PURE;
    STDMETHOD(AddMutualExclusion)(IWMMutualExclusion* exclusion) PURE;
    STDMETHOD(CreateNewMutualExclusion)(IWMMutualExclusion** exclusion) PURE;
};

interface IWMProfileManager : public IUnknown {
    STDMETHOD(CreateEmptyProfile)(WMT_VERSION version, IWMProfile** profile) PURE;
    STDMETHOD(LoadProfileByID)(REFGUID profileId, IWMProfile** profile) PURE;
    STDMETHOD(LoadProfileByData)(const WCHAR* profileText, IWMProfile** profile) PURE;
    STDMETHOD(SaveProfile)(IWMProfile* profile, WCHAR* profileText, DWORD* length) PURE;
    STDMETHOD(GetSystemProfileCount)(DWORD* count) PURE;
    STDMETHOD(LoadSystemProfile)(DWORD index, IWMProfile** profile) PURE;
};

interface IWMCodecInfo : public IUnknown {
    STDMETHOD(GetCodecInfoCount)(REFGUID mediaType, DWORD* count) PURE;
    STDMETHOD(GetCodecFormatCount)(REFGUID mediaType, DWORD codecIndex, DWORD* count) PURE;
    STDMETHOD(GetCodecFormat)
    (REFGUID mediaType, DWORD codecIndex, DWORD formatIndex, IWMStreamConfig** config) PURE;
};

interface IWMCodecInfo2 : public IWMCodecInfo {
    STDMETHOD(GetCodecName)(REFGUID mediaType, DWORD codecIndex, WCHAR* name, DWORD* length) PURE;
    STDMETHOD(GetCodecFormatDesc)
    (REFGUID mediaType, DWORD codecIndex, DWORD formatIndex, IWMStreamConfig** config, WCHAR* description,
     DWORD* length) PURE;
};

interface IWMCodecInfo3 : public IWMCodecInfo2 {
    STDMETHOD(GetCodecFormatProp)
    (REFGUID mediaType, DWORD codecIndex, DWORD formatIndex, const WCHAR* name, WMT_ATTR_DATATYPE* type,
     BYTE* value, DWORD* size) PURE;
    STDMETHOD(GetCodecProp)
    (REFGUID mediaType, DWORD codecIndex, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
     DWORD* size) PURE;
    // Settings such as g_wszVBREnabled and g_wszNumPasses change which formats the codec enumerates.
    STDMETHOD(SetCodecEnumerationSetting)
    (REFGUID mediaType, DWORD codecIndex, const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
     DWORD size) PURE;
    STDMETHOD(GetCodecEnumerationSetting)
    (REFGUID mediaType, DWORD codecIndex, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
     DWORD* size) PURE;
};

interface IWMPropertyVault : public IUnknown {
    STDMETHOD(GetPropertyCount)(DWORD* count) PURE;
    STDMETHOD(GetPropertyByName)(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) PURE;
    STDMETHOD(SetProperty)(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) PURE;
    STDMETHOD(GetPropertyByIndex)
    (DWORD index, WCHAR* name, DWORD* length, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) PURE;
    STDMETHOD(CopyPropertiesFrom)(IWMPropertyVault* vault) PURE;
    STDMETHOD(Clear)() PURE;
};

interface IWMWriter : public IUnknown {
    STDMETHOD(SetProfileByID)(REFGUID profileId) PURE;
    STDMETHOD(SetProfile)(IWMProfile* profile) PURE;
    STDMETHOD(SetOutputFilename)(const WCHAR* fileName) PURE;
    STDMETHOD(GetInputCount)(DWORD* count) PURE;
    STDMETHOD(GetInputProps)(DWORD inputNumber, IWMInputMediaProps** props) PURE;
    STDMETHOD(SetInputProps)(DWORD inputNumber, IWMInputMediaProps* props) PURE;
    STDMETHOD(GetInputFormatCount)(DWORD inputNumber, DWORD* count) PURE;
    STDMETHOD(GetInputFormat)(DWORD inputNumber, DWORD formatNumber, IWMInputMediaProps** props) PURE;
    STDMETHOD(BeginWriting)() PURE;
    STDMETHOD(EndWriting)() PURE;
    STDMETHOD(AllocateSample)(DWORD size, INSSBuffer** sample) PURE;
    // sampleTime in 100 ns units.
    STDMETHOD(WriteSample)(DWORD inputNumber, QWORD sampleTime, DWORD flags, INSSBuffer* sample) PURE;
    STDMETHOD(Flush)() PURE;
};

interface IWMHeaderInfo : public IUnknown {
    STDMETHOD(GetAttributeCount)(WORD streamNumber, WORD* count) PURE;
    STDMETHOD(GetAttributeByIndex)
    (WORD index, WORD* streamNumber, WCHAR* name, WORD* nameLength, WMT_ATTR_DATATYPE* type, BYTE* value,
     WORD* length) PURE;
    STDMETHOD(GetAttributeByName)
    (WORD* streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) PURE;
    // Stream number 0 addresses the file as a whole.
    STDMETHOD(SetAttribute)
    (WORD streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, WORD length) PURE;
    STDMETHOD(GetMarkerCount)(WORD* count) PURE;
    STDMETHOD(GetMarker)(WORD index, WCHAR* name, WORD* nameLength, QWORD* time) PURE;
    STDMETHOD(AddMarker)(LPCWSTR_WMSDK_TYPE_SAFE name, QWORD time) PURE;
    STDMETHOD(RemoveMarker)(WORD index) PURE;
    STDMETHOD(GetScriptCount)(WORD* count) PURE;
    STDMETHOD(GetScript)
    (WORD index, WCHAR* type, WORD* typeLength, WCHAR* command, WORD* commandLength, QWORD* time) PURE;
    STDMETHOD(AddScript)(LPCWSTR_WMSDK_TYPE_SAFE type, LPCWSTR_WMSDK_TYPE_SAFE command, QWORD time) PURE;
    STDMETHOD(RemoveScript)(WORD index) PURE;
};

typedef enum WMT_CODEC_INFO_TYPE {
    WMT_CODECINFO_AUDIO = 0,
    WMT_CODECINFO_VIDEO = 1,
    WMT_CODECINFO_UNKNOWN = 0xFFFFFFFF,
} WMT_CODEC_INFO_TYPE;

interface IWMHeaderInfo2 : public IWMHeaderInfo {
    STDMETHOD(GetCodecInfoCount)(DWORD* count) PURE;
    STDMETHOD(GetCodecInfo)
    (DWORD index, WORD* nameLength, WCHAR* name, WORD* descriptionLength, WCHAR* description,
     WMT_CODEC_INFO_TYPE* codecType, WORD* codecInfoLength, BYTE* codecInfo) PURE;
};

// Attributes with a 32-bit length and a language: what the Metadata Library holds.
interface IWMHeaderInfo3 : public IWMHeaderInfo2 {
    STDMETHOD(GetAttributeCountEx)(WORD streamNumber, WORD* count) PURE;
    STDMETHOD(GetAttributeIndices)
    (WORD streamNumber, LPCWSTR name, WORD* languageIndex, WORD* indices, WORD* count) PURE;
    STDMETHOD(GetAttributeByIndexEx)
    (WORD streamNumber, WORD index, LPWSTR name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
     WORD* languageIndex, BYTE* value, DWORD* length) PURE;
    STDMETHOD(ModifyAttribute)
    (WORD streamNumber, WORD index, WMT_ATTR_DATATYPE type, WORD languageIndex, const BYTE* value,
     DWORD length) PURE;
    STDMETHOD(AddAttribute)
    (WORD streamNumber, LPCWSTR name, WORD* index, WMT_ATTR_DATATYPE type, WORD languageIndex, const BYTE* value,
     DWORD length) PURE;
    STDMETHOD(DeleteAttribute)(WORD streamNumber, WORD index) PURE;
    STDMETHOD(AddCodecInfo)
    (LPCWSTR_WMSDK_TYPE_SAFE name, LPCWSTR_WMSDK_TYPE_SAFE description, WMT_CODEC_INFO_TYPE codecType,
     WORD codecInfoLength, BYTE* codecInfo) PURE;
};

// The runtime's exports. The system loads them with GetProcAddress; a certificate of null asks for an
// ordinary writer.
extern "C" {
HRESULT WINAPI WMCreateWriter(IUnknown* certificate, IWMWriter** writer);
HRESULT WINAPI WMCreateProfileManager(IWMProfileManager** manager);
}
