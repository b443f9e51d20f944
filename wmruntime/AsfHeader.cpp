// SPDX-License-Identifier: LGPL-2.1-or-later
// Building the ASF header of a one-stream audio file.
#include "wmruntime/AsfHeader.h"

#include "wmruntime/ByteWriter.h"
#include "platform/WmContract.h"
#include "platform/WmPictureRecord.h"

namespace wmruntime {

namespace {

// Object GUIDs of the ASF specification.
const GUID kHeaderObject = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const GUID kDataObject = {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const GUID kPaddingObject = {0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}};
const size_t kDataObjectHeaderSize = 50;
const GUID kFilePropertiesObject = {
    0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const GUID kStreamPropertiesObject = {
    0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const GUID kHeaderExtensionObject = {
    0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const GUID kHeaderExtensionReserved = {
    0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const GUID kLanguageListObject = {
    0x7C4346A9, 0xEFE0, 0x4BFC, {0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85}};
const GUID kExtendedStreamPropertiesObject = {
    0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}};
const GUID kStreamBitratePropertiesObject = {
    0x7BF875CE, 0x468D, 0x11D1, {0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2}};
const GUID kContentDescriptionObject = {
    0x75B22633, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const GUID kExtendedContentDescriptionObject = {
    0xD2D0A440, 0xE307, 0x11D2, {0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}};
const GUID kMetadataLibraryObject = {
    0x44231C94, 0x9498, 0x49D1, {0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54}};
const GUID kAudioMedia = {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const GUID kAudioSpread = {0xBFC3CD50, 0x618F, 0x11CF, {0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20}};

// The content description's five strings, in the order of its length fields.
const WCHAR* const kContentDescriptionNames[] = {g_wszWMTitle, g_wszWMAuthor, g_wszWMCopyright,
                                                    g_wszWMDescription, g_wszWMRating};

bool InContentDescription(const TypedValue& attribute) {
    if (attribute.type != WMT_TYPE_STRING || attribute.bytes.size() > kMaxAttributeBytes) {
        return false;
    }
    for (const WCHAR* name : kContentDescriptionNames) {
        if (attribute.name == name) {
            return true;
        }
    }
    return false;
}

size_t TextBytes(const WideString& text) {
    return (text.size() + 1) * sizeof(WCHAR);
}

bool InMetadataLibrary(const TypedValue& attribute) {
    return attribute.bytes.size() > kMaxAttributeBytes;
}

// An object whose size field is filled in when it is done.
class Object {
public:
    Object(ByteWriter& out, const GUID& id) : writer(out), start(out.Size()) {
        writer.Guid(id);
        writer.Qword(0);
    }
    ~Object() { writer.PatchQword(start + 16, writer.Size() - start); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    ByteWriter& writer;
    size_t start;
};

// Sizes and durations are unknown while the file is written; a broadcast file may say so with zeros.
void FileProperties(ByteWriter& out, const AsfFileInfo& info, AsfHeaderLayout& layout) {
    Object object(out, kFilePropertiesObject);
    out.Guid(info.fileId);
    layout.fileSizeAt = out.Size();
    out.Qword(0);
    out.Qword(info.creationTime);
    layout.dataPacketsCountAt = out.Size();
    out.Qword(0);
    layout.playDurationAt = out.Size();
    out.Qword(0);
    layout.sendDurationAt = out.Size();
    out.Qword(0);
    out.Qword(info.preroll);
    layout.flagsAt = out.Size();
    out.Dword(kAsfBroadcast | kAsfSeekable);
    out.Dword(info.packetSize); // minimum and maximum agree: every packet has this size
    out.Dword(info.packetSize);
    out.Dword(info.maxBitrate);
}

// The WMA audio spread with a span of 1 is the plain layout, one frame per virtual packet; Windows Media
// files carry it, and readers take its silence byte for the codec's.
void StreamProperties(ByteWriter& out, const AsfFileInfo& info, AsfHeaderLayout& layout) {
    Object object(out, kStreamPropertiesObject);
    out.Guid(kAudioMedia);
    out.Guid(kAudioSpread);
    out.Qword(0); // time offset
    out.Dword(static_cast<uint32_t>(info.formatBlock.size()));
    const uint32_t spreadSize = 8;
    out.Dword(spreadSize);
    out.Word(info.streamNumber);
    out.Dword(0);
    const size_t byteRateInFormat = 8; // a WAVEFORMATEX's nAvgBytesPerSec, after tag, channels and rate
    layout.formatByteRateAt = out.Size() + byteRateInFormat;
    out.Append(info.formatBlock);
    out.Byte(1);               // span
    out.Word(info.blockAlign); // virtual packet length
    out.Word(info.blockAlign); // virtual chunk length
    out.Word(1);               // silence data length
    out.Byte(0);               // silence data
}

void LanguageList(ByteWriter& out, const AsfFileInfo& info) {
    Object object(out, kLanguageListObject);
    out.Word(1);
    out.Byte(static_cast<uint8_t>((info.language.size() + 1) * sizeof(WCHAR)));
    out.WideText(info.language);
}

void ExtendedStreamProperties(ByteWriter& out, const AsfFileInfo& info) {
    Object object(out, kExtendedStreamPropertiesObject);
    out.Qword(0);            // start time
    out.Qword(0);            // end time: none
    const DWORD bucket = info.bucketBitrate != 0 ? info.bucketBitrate : info.bitrate;
    out.Dword(bucket);       // leaky bucket: the stream's rate ...
    out.Dword(info.preroll); // ... its buffer in milliseconds ...
    out.Dword(info.preroll); // ... starting full
    out.Dword(bucket);       // the alternate bucket is the same
    out.Dword(info.preroll);
    out.Dword(info.preroll);
    out.Dword(info.maxObjectSize);
    out.Dword(0x2); // seekable
    out.Word(info.streamNumber);
    out.Word(0);  // language index: the one entry of the language list
    out.Qword(0); // average time per frame: not a video stream
    out.Word(info.streamName.empty() ? 0 : 1);
    out.Word(0); // payload extension systems
    if (!info.streamName.empty()) {
        out.Word(0);
        out.Word(static_cast<uint16_t>((info.streamName.size() + 1) * sizeof(WCHAR)));
        out.WideText(info.streamName);
    }
}

// Description records: language index, stream number (0: the file), name length, data type, data length,
// the name, the data.
void MetadataLibrary(ByteWriter& out, const std::vector<const TypedValue*>& records) {
    Object object(out, kMetadataLibraryObject);
    out.Word(static_cast<uint16_t>(records.size()));
    for (const TypedValue* record : records) {
        out.Word(0);
        out.Word(0);
        out.Word(static_cast<uint16_t>(TextBytes(record->name)));
        out.Word(static_cast<uint16_t>(AsfValueType(record->type)));
        out.Dword(static_cast<uint32_t>(record->bytes.size()));
        out.WideText(record->name);
        out.Append(record->bytes);
    }
}

void HeaderExtension(ByteWriter& out, const AsfFileInfo& info) {
    Object object(out, kHeaderExtensionObject);
    out.Guid(kHeaderExtensionReserved);
    out.Word(6);
    const size_t dataSizeAt = out.Size();
    out.Dword(0);
    const size_t dataStart = out.Size();
    if (!info.language.empty()) {
        LanguageList(out, info);
    }
    ExtendedStreamProperties(out, info);
    std::vector<const TypedValue*> library;
    for (const TypedValue& attribute : info.attributes) {
        if (InMetadataLibrary(attribute)) {
            library.push_back(&attribute);
        }
    }
    if (!library.empty()) {
        MetadataLibrary(out, library);
    }
    out.PatchDword(dataSizeAt, static_cast<uint32_t>(out.Size() - dataStart));
}

void StreamBitrateProperties(ByteWriter& out, const AsfFileInfo& info, AsfHeaderLayout& layout) {
    Object object(out, kStreamBitratePropertiesObject);
    out.Word(1);
    out.Word(info.streamNumber);
    layout.averageBitrateAt = out.Size();
    out.Dword(info.bitrate);
}

const TypedValue* ContentString(const AsfFileInfo& info, const WCHAR* name) {
    for (const TypedValue& attribute : info.attributes) {
        if (attribute.name == name && InContentDescription(attribute)) {
            return &attribute;
        }
    }
    return nullptr;
}

// Five lengths in bytes, then the strings that have one; a string not given has length 0.
void ContentDescription(ByteWriter& out, const AsfFileInfo& info) {
    Object object(out, kContentDescriptionObject);
    for (const WCHAR* name : kContentDescriptionNames) {
        const TypedValue* string = ContentString(info, name);
        out.Word(static_cast<uint16_t>(string ? string->bytes.size() : 0));
    }
    for (const WCHAR* name : kContentDescriptionNames) {
        if (const TypedValue* string = ContentString(info, name)) {
            out.Append(string->bytes);
        }
    }
}

void ExtendedContentDescription(ByteWriter& out, const std::vector<const TypedValue*>& descriptors) {
    Object object(out, kExtendedContentDescriptionObject);
    out.Word(static_cast<uint16_t>(descriptors.size()));
    for (const TypedValue* descriptor : descriptors) {
        const TypedValue& attribute = *descriptor;
        out.Word(static_cast<uint16_t>(TextBytes(attribute.name)));
        out.WideText(attribute.name);
        out.Word(static_cast<uint16_t>(AsfValueType(attribute.type)));
        out.Word(static_cast<uint16_t>(attribute.bytes.size()));
        out.Append(attribute.bytes);
    }
}

} // namespace

bool FitsAsfText(const WideString& text) {
    return TextBytes(text) <= 0xFFFF;
}

bool FitsAsfLanguage(const WideString& text) {
    return TextBytes(text) <= 0xFF;
}

HRESULT AsfPictureRecord(const WM_PICTURE& picture, size_t largest, std::vector<BYTE>* record) {
    if (!picture.pwszMIMEType || !picture.pbData || picture.dwDataLen == 0) {
        return E_INVALIDARG;
    }
    const WideString mimeType(picture.pwszMIMEType);
    const WideString description(picture.pwszDescription ? picture.pwszDescription : WIDE(""));
    if (wmpicture::RecordBytes(mimeType.size(), description.size(), 0) + uint64_t{picture.dwDataLen} >
        largest) {
        return E_INVALIDARG;
    }
    *record = wmpicture::Encode(picture.bPictureType, mimeType.data(), mimeType.size(), description.data(),
                                description.size(), picture.pbData, picture.dwDataLen);
    return S_OK;
}

int AsfValueType(WMT_ATTR_DATATYPE type) {
    switch (type) {
    case WMT_TYPE_STRING:
        return 0;
    case WMT_TYPE_BINARY:
        return 1;
    case WMT_TYPE_BOOL:
        return 2; // 32 bits in this object
    case WMT_TYPE_DWORD:
        return 3;
    case WMT_TYPE_QWORD:
        return 4;
    case WMT_TYPE_WORD:
        return 5;
    case WMT_TYPE_GUID:
        return -1;
    }
    return -1;
}

// The first packet goes out while the header counts none, so it must be written whole or not at all even
// by a process killed in the middle of the write: a write within one page of the file is (see AsfWriter.h).
// A Padding Object moves it to the start of the next page when it would cross one; true when one was added.
bool PadToPage(ByteWriter& out, DWORD packetSize) {
    const size_t kPaddingObjectSize = 24;
    const size_t firstPacket = out.Size() + kDataObjectHeaderSize;
    if (packetSize > kAsfPageSize || firstPacket % kAsfPageSize + packetSize <= kAsfPageSize) {
        return false;
    }
    const size_t padding = (kAsfPageSize - (firstPacket + kPaddingObjectSize) % kAsfPageSize) % kAsfPageSize;
    Object object(out, kPaddingObject);
    for (size_t i = 0; i < padding; ++i) {
        out.Byte(0);
    }
    return true;
}

AsfHeaderLayout BuildAsfHeader(const AsfFileInfo& info) {
    AsfHeaderLayout layout = {};
    ByteWriter out;
    {
        Object header(out, kHeaderObject);
        const size_t countAt = out.Size();
        out.Dword(0);
        out.Byte(0x01); // reserved values that ASF fixes
        out.Byte(0x02);
        uint32_t objects = 4;
        FileProperties(out, info, layout);
        StreamProperties(out, info, layout);
        HeaderExtension(out, info);
        StreamBitrateProperties(out, info, layout);
        std::vector<const TypedValue*> descriptors;
        for (const TypedValue& attribute : info.attributes) {
            if (!InContentDescription(attribute) && !InMetadataLibrary(attribute)) {
                descriptors.push_back(&attribute);
            }
        }
        if (ContentString(info, WIDE("Title")) || ContentString(info, WIDE("Author")) ||
            ContentString(info, WIDE("Copyright")) || ContentString(info, WIDE("Description")) ||
            ContentString(info, WIDE("Rating"))) {
            ContentDescription(out, info);
            ++objects;
        }
        if (!descriptors.empty()) {
            ExtendedContentDescription(out, descriptors);
            ++objects;
        }
        if (PadToPage(out, info.packetSize)) {
            ++objects;
        }
        out.PatchDword(countAt, objects);
    }
    // The Data Object's size and packet count are unknown (0) until the file is finished.
    out.Guid(kDataObject);
    layout.dataObjectSizeAt = out.Size();
    out.Qword(0);
    out.Guid(info.fileId);
    layout.totalDataPacketsAt = out.Size();
    out.Qword(0);
    out.Word(0x0101);
    layout.bytes = out.Bytes();
    return layout;
}

} // namespace wmruntime
