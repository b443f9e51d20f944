// SPDX-License-Identifier: LGPL-2.1-or-later
// The ASF header of a file with one audio stream, as the public ASF specification lays it out: the Header
// Object (file properties, stream properties, header extension with the language list and the extended
// stream properties, stream bitrate properties, content description, extended content description) followed
// by the fixed part of the Data Object. Title, Author, Copyright, Description and Rating, as strings, go in
// the content description, where every reader looks for them; every other attribute goes, typed, in the
// extended content description, but for a value longer than its 16-bit length holds (a large cover), which
// goes in the header extension's Metadata Library, for the file (stream 0) in language 0. The file starts out as a broadcast file whose sizes and durations are
// unknown, which readers accept for a file still growing, and is patched when it is finished.
#pragma once

#include <string>
#include <vector>

#include "wmruntime/TypedValues.h"

namespace wmruntime {

struct AsfFileInfo {
    GUID fileId;
    uint64_t creationTime;         // 100 ns units since 1 January 1601 (a FILETIME)
    DWORD preroll;                 // milliseconds buffered before playing: the stream's buffer window
    DWORD packetSize;              // bytes of every data packet
    DWORD maxBitrate;              // bits per second of the data packets, overhead included
    WORD streamNumber;             // 1 to 63
    std::vector<BYTE> formatBlock; // the WAVEFORMATEX with the codec's bytes
    WORD blockAlign;               // bytes of one encoded frame
    DWORD bitrate;                 // average bits per second of the stream's payload
    DWORD bucketBitrate = 0;       // the leaky bucket's rate over the preroll; 0: bitrate
    DWORD maxObjectSize;           // bytes of the largest media object
    WideString streamName;
    WideString language;            // RFC 1766 tag; empty writes no language list
    std::vector<TypedValue> attributes; // file-wide, in the two content descriptions
};

// Where the fields that change when the file is finished lie, as offsets from the start of the file.
struct AsfHeaderLayout {
    std::vector<BYTE> bytes; // the Header Object and the 50 bytes that open the Data Object
    size_t fileSizeAt;
    size_t dataPacketsCountAt;
    size_t playDurationAt;
    size_t sendDurationAt;
    size_t flagsAt;
    size_t dataObjectSizeAt;
    size_t totalDataPacketsAt;
    // The stream's rate, for a stream whose rate is known only at its end: the format block's byte rate
    // and the stream bitrate properties' average.
    size_t formatByteRateAt;
    size_t averageBitrateAt;
};

// The unit in which a write reaches a file whole even when its process is killed in the middle of it: a page
// of the system's file cache, 4096 bytes or a multiple of them. A packet never takes more.
const size_t kAsfPageSize = 4096;

// File properties flags.
const DWORD kAsfBroadcast = 0x1;
const DWORD kAsfSeekable = 0x2;

// The extended content description's types for a value of each WMT_ATTR_DATATYPE, or -1 for a type it
// cannot hold (a GUID).
int AsfValueType(WMT_ATTR_DATATYPE type);

// The header's text lengths and counts are 16-bit fields of bytes (of 8 bits for a language tag), and a
// descriptor's value length is one too (kMaxAttributeBytes, platform/WmContract.h): what these refuse, the
// header cannot hold, and the setters of stream names, languages and attributes refuse it.
bool FitsAsfText(const WideString& text);     // a stream or attribute name, with its terminator
bool FitsAsfLanguage(const WideString& text); // a language tag, with its terminator
// A value longer than a descriptor's holds goes in the Metadata Library of the header extension, whose
// lengths are 32-bit; the header stays within what a reader is asked to hold in memory.
const size_t kAsfMaxLibraryValueBytes = 64u << 20;
const size_t kAsfMaxDescriptors = 0xFFFF;

// A WM/Picture attribute's value as the header holds it: the picture type, the data length, the MIME type
// and the description with their terminators, and the data. E_INVALIDARG when the picture has no MIME type
// or no data, or when the record is longer than `largest` bytes.
HRESULT AsfPictureRecord(const WM_PICTURE& picture, size_t largest, std::vector<BYTE>* record);

// The header of a file. Every length and count of info fits its field: the setters refuse what would not.
AsfHeaderLayout BuildAsfHeader(const AsfFileInfo& info);

} // namespace wmruntime
