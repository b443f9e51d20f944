// SPDX-License-Identifier: LGPL-2.1-or-later
// Ogg framing as RFC 3533 has it: a 27-byte page header ("OggS", version, flags, granule position, serial
// number, sequence number, checksum, segment count), then the segment table. A packet is the run of segments
// up to one shorter than 255 bytes, and may go on over pages. The comment packet is the second packet of a
// Vorbis stream ("\x03vorbis" and a comment block with a framing bit after it) and of an Opus stream
// ("OpusTags" and the block, RFC 7845); a FLAC stream ("\x7F" "FLAC", then a mapping version, the count of
// header packets and the native header) carries its metadata blocks as the packets after the first.
#include "tools/scrivane-encode/input/OggTags.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/VorbisCommentTags.h"

namespace scrivane_encode {

namespace {

const size_t kPageHeaderBytes = 27;
const uint8_t kFirstPageOfStream = 0x02;

enum class Codec { Unknown, Vorbis, Opus, Flac };

Codec CodecOf(std::string_view packet) {
    if (packet.substr(0, 7) == std::string_view("\x01vorbis", 7)) {
        return Codec::Vorbis;
    }
    if (packet.substr(0, 8) == "OpusHead") {
        return Codec::Opus;
    }
    if (packet.substr(0, 5) == std::string_view("\x7F"
                                                "FLAC",
                                                5)) {
        return Codec::Flac;
    }
    return Codec::Unknown;
}

// The header packets that hold tags, after the identification packet.
size_t TagPacketsOf(Codec codec, std::string_view identification) {
    switch (codec) {
    case Codec::Vorbis:
    case Codec::Opus:
        return 1;
    case Codec::Flac: {
        ByteCursor cursor(identification.substr(std::min<size_t>(identification.size(), 7)));
        uint16_t headerPackets = 0;
        return cursor.Big16(&headerPackets) ? headerPackets : 0;
    }
    case Codec::Unknown:
        break;
    }
    return 0;
}

void ParseTagPacket(Codec codec, std::string_view packet, FileTags* tags) {
    switch (codec) {
    case Codec::Vorbis:
        if (packet.substr(0, 7) == std::string_view("\x03vorbis", 7)) {
            ParseVorbisComment(packet.substr(7), tags);
        }
        return;
    case Codec::Opus:
        if (packet.substr(0, 8) == "OpusTags") {
            ParseVorbisComment(packet.substr(8), tags);
        }
        return;
    case Codec::Flac: {
        // A native metadata block: its type in the low seven bits of the first byte, then 24 bits of length.
        if (packet.size() < 4) {
            return;
        }
        const uint8_t type = static_cast<uint8_t>(packet[0]) & 0x7F;
        if (type == 4) {
            ParseVorbisComment(packet.substr(4), tags);
        } else if (type == 6) {
            ParseFlacPicture(packet.substr(4), tags);
        }
        return;
    }
    case Codec::Unknown:
        return;
    }
}

} // namespace

void ReadOggTags(TagSource& source, FileTags* tags) {
    uint64_t at = 0;
    bool haveStream = false;
    uint32_t stream = 0;
    Codec codec = Codec::Unknown;
    size_t packetsRead = 0, tagPackets = 0;
    std::string packet;
    for (;;) {
        std::string header, table, body;
        if (!source.Read(at, kPageHeaderBytes, &header) || header.compare(0, 4, "OggS") != 0) {
            return;
        }
        const uint8_t flags = static_cast<uint8_t>(header[5]);
        const uint32_t serial = LittleEndian32(std::string_view(header).substr(14));
        const uint8_t segments = static_cast<uint8_t>(header[26]);
        if (!source.Read(at + kPageHeaderBytes, segments, &table)) {
            return;
        }
        uint64_t bodyLength = 0;
        for (unsigned char lace : table) {
            bodyLength += lace;
        }
        const uint64_t bodyAt = at + kPageHeaderBytes + segments;
        at = bodyAt + bodyLength;
        if (!haveStream) {
            if (!(flags & kFirstPageOfStream)) {
                return;
            }
            haveStream = true;
            stream = serial;
        }
        if (serial != stream) {
            continue;
        }
        if (!source.Read(bodyAt, bodyLength, &body)) {
            return;
        }
        size_t offset = 0;
        for (unsigned char lace : table) {
            packet.append(body, offset, lace);
            offset += lace;
            if (packet.size() > kLargestTagBlock) {
                return;
            }
            if (lace == 255) {
                continue;
            }
            if (packetsRead == 0) {
                codec = CodecOf(packet);
                tagPackets = TagPacketsOf(codec, packet);
            } else {
                ParseTagPacket(codec, packet, tags);
            }
            packet.clear();
            if (packetsRead++ >= tagPackets) {
                return;
            }
        }
    }
}

} // namespace scrivane_encode
