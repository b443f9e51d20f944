// SPDX-License-Identifier: LGPL-2.1-or-later
// The layouts are id3.org's ID3v2.2, ID3v2.3 and ID3v2.4 documents. The tag header is "ID3", the major
// version, the revision, flags and the size of what follows as four 7-bit bytes ("synchsafe"). Frames follow
// (after an extended header where the flags say), each with an ID, a size and, from 2.3 on, two bytes of
// flags; padding of zero bytes may end the tag.
#include "tools/scrivane-encode/input/Id3v2Tags.h"

#include <algorithm>
#include <string>

#include "tools/scrivane-encode/input/Id3v1Tags.h"
#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

const size_t kHeaderBytes = 10;

// Tag header flags.
const uint8_t kTagUnsynchronised = 0x80;
const uint8_t kTagExtendedHeader = 0x40; // in 2.2, compression, which no reader defines
const uint8_t kTagFooter = 0x10;         // 2.4

// The second byte of a frame's flags in 2.3 ...
const uint8_t kV3Compressed = 0x80;
const uint8_t kV3Encrypted = 0x40;
const uint8_t kV3Grouped = 0x20; // a group byte before the data
// ... and in 2.4.
const uint8_t kV4Grouped = 0x40;
const uint8_t kV4Compressed = 0x08;
const uint8_t kV4Encrypted = 0x04;
const uint8_t kV4Unsynchronised = 0x02;
const uint8_t kV4DataLength = 0x01; // a synchsafe data length before the data

const uint32_t kFrontCover = 3;

enum class Content { Text, Genre, UserText, Comment, Lyrics, Picture };

struct FrameKind {
    const char* id;   // 2.3 and 2.4
    const char* id22; // 2.2's three-letter ID
    Content content;
    const char* key; // the tag's name in the mapping, for text frames
};

const FrameKind kFrames[] = {
    {"TIT2", "TT2", Content::Text, "title"},      {"TPE1", "TP1", Content::Text, "artist"},
    {"TALB", "TAL", Content::Text, "album"},      {"TPE2", "TP2", Content::Text, "album_artist"},
    {"TDRC", "", Content::Text, "date"}, // 2.4's recording time
    {"TYER", "TYE", Content::Text, "date"},       {"TCON", "TCO", Content::Genre, "genre"},
    {"TRCK", "TRK", Content::Text, "track"},      {"TPOS", "TPA", Content::Text, "disc"},
    {"TCOM", "TCM", Content::Text, "composer"},   {"TPE3", "TP3", Content::Text, "conductor"},
    {"TCOP", "TCR", Content::Text, "copyright"},  {"TXXX", "TXX", Content::UserText, nullptr},
    {"COMM", "COM", Content::Comment, "comment"}, {"USLT", "ULT", Content::Lyrics, "lyrics"},
    {"APIC", "PIC", Content::Picture, nullptr},
};

const FrameKind* KindOf(std::string_view id, bool v22) {
    for (const FrameKind& kind : kFrames) {
        if (id == (v22 ? kind.id22 : kind.id)) {
            return &kind;
        }
    }
    return nullptr;
}

bool Synchsafe32(std::string_view bytes, uint32_t* value) {
    uint32_t number = 0;
    for (size_t i = 0; i < 4; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte & 0x80) {
            return false;
        }
        number = number << 7 | byte;
    }
    *value = number;
    return true;
}

// Undoes unsynchronisation: the zero byte put after every 0xFF.
std::string Resynchronised(std::string_view bytes) {
    std::string plain;
    plain.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        plain.push_back(bytes[i]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') {
            ++i;
        }
    }
    return plain;
}

enum Encoding : uint8_t { kLatin1 = 0, kUtf16 = 1, kUtf16BigEndian = 2, kUtf8 = 3 };

bool IsWide(uint8_t encoding) {
    return encoding == kUtf16 || encoding == kUtf16BigEndian;
}

std::string Decoded(uint8_t encoding, std::string_view bytes) {
    switch (encoding) {
    case kUtf16:
        if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
            return Utf16AsUtf8(bytes.substr(2), true);
        }
        if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
            return Utf16AsUtf8(bytes.substr(2), false);
        }
        return Utf16AsUtf8(bytes, false);
    case kUtf16BigEndian:
        return Utf16AsUtf8(bytes, true);
    case kUtf8:
        return TextAsUtf8(bytes);
    default:
        return Latin1AsUtf8(bytes);
    }
}

// Takes a string ended by the encoding's terminator (or by the end of the frame) from the cursor.
std::string_view TakeTerminated(uint8_t encoding, ByteCursor* cursor) {
    const std::string_view rest = cursor->Rest();
    size_t end = 0, terminator = 1;
    if (IsWide(encoding)) {
        terminator = 2;
        for (end = 0; end + 1 < rest.size() && !(rest[end] == '\0' && rest[end + 1] == '\0'); end += 2) {
        }
        if (end + 1 >= rest.size()) {
            end = rest.size();
        }
    } else {
        end = std::min(rest.find('\0'), rest.size());
    }
    std::string_view taken;
    cursor->Take(end, &taken);
    cursor->Skip(std::min(terminator, cursor->Left()));
    return taken;
}

std::string AsItIs(const std::string& text) {
    return text;
}

// A text frame's strings (2.4 allows several, each ended by the terminator), each as `taken` has it, joined
// by "; ".
std::string TextOf(uint8_t encoding, ByteCursor* cursor, std::string (*taken)(const std::string&) = AsItIs) {
    std::string text;
    while (cursor->Left() > 0) {
        const std::string value = taken(Decoded(encoding, TakeTerminated(encoding, cursor)));
        if (!value.empty()) {
            text += (text.empty() ? "" : "; ") + value;
        }
    }
    return text;
}

void ParseFrame(const FrameKind& kind, bool v22, std::string_view data, FileTags* tags) {
    ByteCursor cursor(data);
    uint8_t encoding = 0;
    if (!cursor.Byte(&encoding) || encoding > kUtf8) {
        return;
    }
    switch (kind.content) {
    case Content::Text:
        tags->Add(kind.key, TextOf(encoding, &cursor));
        return;
    case Content::Genre:
        tags->Add(kind.key, TextOf(encoding, &cursor, Id3GenreText));
        return;
    case Content::UserText: {
        // Writers name frames this way too ("USLT" for lyrics): such a name counts as the frame.
        const std::string description = Decoded(encoding, TakeTerminated(encoding, &cursor));
        const FrameKind* named = KindOf(description, false);
        const char* key = named && named->key ? named->key : description.c_str();
        tags->Add(key, TextOf(encoding, &cursor));
        return;
    }
    case Content::Comment:
    case Content::Lyrics: {
        // A language, a short description, the text. Comments with a description are players' own notes.
        if (!cursor.Skip(3)) {
            return;
        }
        const std::string_view description = TakeTerminated(encoding, &cursor);
        if (kind.content == Content::Comment && !Decoded(encoding, description).empty()) {
            return;
        }
        tags->Add(kind.key, Decoded(encoding, cursor.Rest()));
        return;
    }
    case Content::Picture: {
        // 2.2 names the image's format in three letters where later versions have a MIME type.
        if (v22 && !cursor.Skip(3)) {
            return;
        }
        if (!v22) {
            TakeTerminated(kLatin1, &cursor);
        }
        uint8_t type = 0;
        if (!cursor.Byte(&type)) {
            return;
        }
        TakeTerminated(encoding, &cursor);
        if (cursor.Left() > 0) {
            tags->OfferPicture(type == kFrontCover, cursor.Rest());
        }
        return;
    }
    }
}

} // namespace

uint64_t Id3v2TagBytes(TagSource& source, uint64_t offset) {
    std::string header;
    uint32_t size = 0;
    if (!source.Read(offset, kHeaderBytes, &header) || header.compare(0, 3, "ID3") != 0 ||
        !Synchsafe32(std::string_view(header).substr(6), &size)) {
        return 0;
    }
    const bool footer = header[3] == 4 && (static_cast<uint8_t>(header[5]) & kTagFooter);
    return kHeaderBytes + size + (footer ? kHeaderBytes : 0);
}

void ReadId3v2Tags(TagSource& source, uint64_t offset, FileTags* tags) {
    std::string tag;
    const uint64_t bytes = Id3v2TagBytes(source, offset);
    if (bytes > 0 && source.Read(offset, bytes, &tag)) {
        ParseId3v2(tag, tags);
    }
}

void ParseId3v2(std::string_view tag, FileTags* tags) {
    uint32_t size = 0;
    if (tag.size() < kHeaderBytes || tag.substr(0, 3) != "ID3" || !Synchsafe32(tag.substr(6), &size) ||
        size > tag.size() - kHeaderBytes) {
        return;
    }
    const uint8_t version = static_cast<uint8_t>(tag[3]);
    const uint8_t flags = static_cast<uint8_t>(tag[5]);
    const bool v22 = version == 2;
    if (version < 2 || version > 4 || (v22 && (flags & kTagExtendedHeader))) {
        return;
    }
    // Before 2.4 the whole tag is unsynchronised at once; 2.4 marks it frame by frame.
    std::string whole(tag.substr(kHeaderBytes, size));
    if (version < 4 && (flags & kTagUnsynchronised)) {
        whole = Resynchronised(whole);
    }
    ByteCursor frames(whole);
    if (flags & kTagExtendedHeader) {
        std::string_view sizeBytes;
        if (!frames.Take(4, &sizeBytes)) {
            return;
        }
        uint32_t extended = 0;
        // 2.3 counts the bytes after the size; 2.4 counts the whole extended header, synchsafe.
        if (version == 3 ? !frames.Skip(BigEndian32(sizeBytes))
                         : !Synchsafe32(sizeBytes, &extended) || extended < 4 || !frames.Skip(extended - 4)) {
            return;
        }
    }
    const size_t idBytes = v22 ? 3 : 4;
    while (frames.Left() > 0 && frames.Rest()[0] != '\0') {
        std::string_view id, sizeBytes, flagBytes, data;
        uint32_t frameSize = 0;
        if (!frames.Take(idBytes, &id) || !frames.Take(idBytes, &sizeBytes)) {
            return;
        }
        if (v22) {
            frameSize = BigEndian32(std::string(1, '\0') + std::string(sizeBytes));
        } else if (version == 3) {
            frameSize = BigEndian32(sizeBytes);
        } else if (!Synchsafe32(sizeBytes, &frameSize)) {
            return;
        }
        if ((!v22 && !frames.Take(2, &flagBytes)) || !frames.Take(frameSize, &data)) {
            return;
        }
        const FrameKind* kind = KindOf(id, v22);
        if (!kind) {
            continue;
        }
        const uint8_t format = v22 ? 0 : static_cast<uint8_t>(flagBytes[1]);
        ByteCursor content(data);
        std::string plain;
        if (version == 3) {
            if ((format & (kV3Compressed | kV3Encrypted)) || ((format & kV3Grouped) && !content.Skip(1))) {
                continue;
            }
        } else if (version == 4) {
            if ((format & (kV4Compressed | kV4Encrypted)) || ((format & kV4Grouped) && !content.Skip(1)) ||
                ((format & kV4DataLength) && !content.Skip(4))) {
                continue;
            }
            if ((format & kV4Unsynchronised) || (flags & kTagUnsynchronised)) {
                plain = Resynchronised(content.Rest());
                content = ByteCursor(plain);
            }
        }
        ParseFrame(*kind, v22, content.Rest(), tags);
    }
}

} // namespace scrivane_encode
