// SPDX-License-Identifier: LGPL-2.1-or-later
// ASF's published layouts: every object is its ID, a 64-bit little-endian size that counts those
// 24 bytes, and its body. The header object's body opens with a count of objects and two reserved bytes; the
// header extension's with an ID, a 16-bit reserved field and the 32-bit size of the objects it holds. Values
// are typed: 0 UTF-16LE text, 1 bytes, 2 BOOL, 3 DWORD, 4 QWORD, 5 WORD. WM/Picture's bytes are a picture
// type, the image's 32-bit length, the MIME type and a description (UTF-16LE ended by NUL), the image.
#include "tools/scrivane-encode/input/AsfTags.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "tools/scrivane-encode/input/AsfObjectIds.h"
#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

const size_t kObjectHeaderBytes = 24;
const size_t kHeaderObjectBytes = 30;

enum ValueType : uint16_t { kText = 0, kBytes = 1, kBool = 2, kDword = 3, kQword = 4, kWord = 5 };

// The attribute names the mapping knows by other names; others keep theirs (FFmpeg's writer names some
// attributes as it names the tags, "title" or "date").
const struct {
    const char* attribute;
    const char* key;
} kAttributeKeys[] = {
    {"Title", "title"},         {"Author", "artist"},        {"Copyright", "copyright"},
    {"Description", "comment"}, {"WM/AlbumTitle", "album"},  {"WM/AlbumArtist", "album_artist"},
    {"WM/Year", "date"},        {"WM/Genre", "genre"},       {"WM/TrackNumber", "track"},
    {"WM/PartOfSet", "disc"},   {"WM/Composer", "composer"}, {"WM/Conductor", "conductor"},
    {"WM/Lyrics", "lyrics"},
};

const char kPicture[] = "WM/Picture";
const uint8_t kFrontCover = 3;

std::string KeyOf(const std::string& attribute) {
    for (const auto& entry : kAttributeKeys) {
        if (attribute == entry.attribute) {
            return entry.key;
        }
    }
    return attribute;
}

// UTF-16LE text up to its NUL.
std::string TextOf(std::string_view bytes) {
    std::string text = Utf16AsUtf8(bytes, false);
    return text.substr(0, text.find('\0'));
}

// Takes UTF-16LE text ended by NUL (two zero bytes at an even offset).
bool TakeWideString(ByteCursor* cursor) {
    const std::string_view rest = cursor->Rest();
    for (size_t at = 0; at + 1 < rest.size(); at += 2) {
        if (rest[at] == '\0' && rest[at + 1] == '\0') {
            return cursor->Skip(at + 2);
        }
    }
    return false;
}

void ParsePicture(std::string_view value, FileTags* tags) {
    ByteCursor cursor(value);
    uint8_t type = 0;
    uint32_t length = 0;
    std::string_view image;
    if (cursor.Byte(&type) && cursor.Little32(&length) && TakeWideString(&cursor) &&
        TakeWideString(&cursor) && cursor.Take(length, &image) && !image.empty()) {
        tags->OfferPicture(type == kFrontCover, image);
    }
}

void AddValue(const std::string& attribute, uint16_t type, std::string_view value, FileTags* tags) {
    ByteCursor cursor(value);
    uint64_t number = 0;
    uint32_t dword = 0;
    uint16_t word = 0;
    switch (type) {
    case kText:
        tags->Add(KeyOf(attribute), TextOf(value));
        return;
    case kBytes:
        if (attribute == kPicture) {
            ParsePicture(value, tags);
        }
        return;
    case kDword:
        if (cursor.Little32(&dword)) {
            tags->Add(KeyOf(attribute), std::to_string(dword));
        }
        return;
    case kQword:
        if (cursor.Little64(&number)) {
            tags->Add(KeyOf(attribute), std::to_string(number));
        }
        return;
    case kWord:
        if (cursor.Little16(&word)) {
            tags->Add(KeyOf(attribute), std::to_string(word));
        }
        return;
    default:
        return; // a BOOL or a GUID is no tag
    }
}

void ParseContentDescription(std::string_view body, FileTags* tags) {
    static const char* const kFields[] = {"Title", "Author", "Copyright", "Description"};
    ByteCursor cursor(body);
    uint16_t lengths[5] = {};
    for (uint16_t& length : lengths) {
        if (!cursor.Little16(&length)) {
            return;
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        std::string_view text;
        if (!cursor.Take(lengths[i], &text)) {
            return;
        }
        tags->Add(KeyOf(kFields[i]), TextOf(text));
    }
}

void ParseExtendedContentDescription(std::string_view body, FileTags* tags) {
    ByteCursor cursor(body);
    uint16_t count = 0;
    if (!cursor.Little16(&count)) {
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t nameLength = 0, type = 0, valueLength = 0;
        std::string_view name, value;
        if (!cursor.Little16(&nameLength) || !cursor.Take(nameLength, &name) || !cursor.Little16(&type) ||
            !cursor.Little16(&valueLength) || !cursor.Take(valueLength, &value)) {
            return;
        }
        AddValue(TextOf(name), type, value, tags);
    }
}

// The metadata object and the metadata library share a record layout: a language index (reserved in the
// metadata object), a stream number, the name's length, the type, the value's 32-bit length, the name, the
// value. Only the file's own records (stream 0) are tags.
void ParseMetadataRecords(std::string_view body, FileTags* tags) {
    ByteCursor cursor(body);
    uint16_t count = 0;
    if (!cursor.Little16(&count)) {
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t language = 0, stream = 0, nameLength = 0, type = 0;
        uint32_t valueLength = 0;
        std::string_view name, value;
        if (!cursor.Little16(&language) || !cursor.Little16(&stream) || !cursor.Little16(&nameLength) ||
            !cursor.Little16(&type) || !cursor.Little32(&valueLength) || !cursor.Take(nameLength, &name) ||
            !cursor.Take(valueLength, &value)) {
            return;
        }
        if (stream == 0) {
            AddValue(TextOf(name), type, value, tags);
        }
    }
}

bool Is(std::string_view id, const AsfObjectId& object) {
    return std::memcmp(id.data(), object, sizeof(AsfObjectId)) == 0;
}

// Each object of `objects` in order, its ID and body given to `visit`, to the first that runs past the end.
template <typename Visit> void EachObject(std::string_view objects, Visit visit) {
    ByteCursor cursor(objects);
    std::string_view id, body;
    uint64_t size = 0;
    while (cursor.Take(16, &id) && cursor.Little64(&size) && size >= kObjectHeaderBytes &&
           cursor.Take(size - kObjectHeaderBytes, &body)) {
        visit(id, body);
    }
}

void ParseHeaderExtension(std::string_view body, FileTags* tags) {
    ByteCursor cursor(body);
    uint32_t size = 0;
    std::string_view objects;
    if (!cursor.Skip(18) || !cursor.Little32(&size) || !cursor.Take(size, &objects)) {
        return;
    }
    EachObject(objects, [&](std::string_view id, std::string_view object) {
        if (Is(id, kAsfMetadataObject) || Is(id, kAsfMetadataLibraryObject)) {
            ParseMetadataRecords(object, tags);
        }
    });
}

} // namespace

void ParseAsfHeader(std::string_view header, FileTags* tags) {
    if (header.size() < kHeaderObjectBytes || !Is(header, kAsfHeaderObject)) {
        return;
    }
    EachObject(header.substr(kHeaderObjectBytes), [&](std::string_view id, std::string_view body) {
        if (Is(id, kAsfContentDescriptionObject)) {
            ParseContentDescription(body, tags);
        } else if (Is(id, kAsfExtendedContentDescriptionObject)) {
            ParseExtendedContentDescription(body, tags);
        } else if (Is(id, kAsfHeaderExtensionObject)) {
            ParseHeaderExtension(body, tags);
        }
    });
}

void ReadAsfTags(TagSource& source, FileTags* tags) {
    std::string start, header;
    if (!source.Read(0, kObjectHeaderBytes, &start)) {
        return;
    }
    uint64_t size = 0;
    ByteCursor(std::string_view(start).substr(16)).Little64(&size);
    if (source.Read(0, size, &header)) {
        ParseAsfHeader(header, tags);
    }
}

} // namespace scrivane_encode
