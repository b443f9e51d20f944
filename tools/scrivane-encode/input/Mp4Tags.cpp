// SPDX-License-Identifier: LGPL-2.1-or-later
// Boxes ("atoms") as ISO/IEC 14496-12 and Apple's QuickTime File Format documents lay them out: a 32-bit
// big-endian size that counts the box's header, a four-letter type, and a 64-bit size after the type where
// the first is 1 (0: the box runs to the end of what holds it). The meta box is a full box (four bytes of
// version and flags first) in MP4 files and a plain one in QuickTime's; its "ilst" box holds one box per
// item, named by the item ("\xA9nam" for the title) and holding "data" boxes: a type (1 UTF-8, 2 UTF-16,
// 13 JPEG, 14 PNG, 27 BMP, 21 a big-endian integer, 0 as the item defines), a locale, then the value. A
// freeform item ("----") is named by its "name" box. iTunes numbers a genre ("gnre") as ID3v1 does, plus one.
#include "tools/scrivane-encode/input/Mp4Tags.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/scrivane-encode/input/Id3v1Tags.h"
#include "tools/scrivane-encode/input/TagBytes.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

enum class Item { Text, Position, GenreNumber, Picture };

struct ItemKind {
    const char* type;
    Item item;
    const char* key; // the tag's name in the mapping
};

const ItemKind kItems[] = {
    {"\xA9nam", Item::Text, "title"},
    {"\xA9"
     "ART",
     Item::Text, "artist"},
    {"aART", Item::Text, "album_artist"},
    {"\xA9"
     "alb",
     Item::Text, "album"},
    {"\xA9"
     "day",
     Item::Text, "date"},
    {"\xA9gen", Item::Text, "genre"},
    {"\xA9wrt", Item::Text, "composer"},
    {"\xA9"
     "cmt",
     Item::Text, "comment"},
    {"cprt", Item::Text, "copyright"},
    {"\xA9lyr", Item::Text, "lyrics"},
    {"trkn", Item::Position, "track"},
    {"disk", Item::Position, "disc"},
    {"gnre", Item::GenreNumber, "genre"},
    {"covr", Item::Picture, nullptr},
};

const uint32_t kUtf8 = 1, kUtf16 = 2;
const size_t kBoxHeaderBytes = 8;

struct Box {
    std::string_view type;
    std::string_view body;
};

// The next box of those the cursor holds; false at their end or at one that runs past it.
bool NextBox(ByteCursor* cursor, Box* box) {
    uint32_t size = 0;
    std::string_view type;
    if (!cursor->Big32(&size) || !cursor->Take(4, &type)) {
        return false;
    }
    uint64_t length = 0;
    if (size == 1) {
        uint64_t large = 0;
        if (!cursor->Big64(&large) || large < 16) {
            return false;
        }
        length = large - 16;
    } else if (size == 0) {
        length = cursor->Left();
    } else if (size >= kBoxHeaderBytes) {
        length = size - kBoxHeaderBytes;
    } else {
        return false;
    }
    box->type = type;
    return cursor->Take(length, &box->body);
}

// The body of the first box of `type` among those in `boxes`.
bool FindBox(std::string_view boxes, std::string_view type, std::string_view* body) {
    ByteCursor cursor(boxes);
    Box box;
    while (NextBox(&cursor, &box)) {
        if (box.type == type) {
            *body = box.body;
            return true;
        }
    }
    return false;
}

// The value of a freeform item's "name" box, a full box.
std::string FreeformName(std::string_view item) {
    std::string_view name;
    if (!FindBox(item, "name", &name) || name.size() < 4) {
        return std::string();
    }
    return TextAsUtf8(name.substr(4));
}

void ParseItem(const Box& item, FileTags* tags) {
    const ItemKind* kind = nullptr;
    for (const ItemKind& candidate : kItems) {
        if (item.type == candidate.type) {
            kind = &candidate;
        }
    }
    const std::string freeform = item.type == "----" ? FreeformName(item.body) : std::string();
    if (!kind && freeform.empty()) {
        return;
    }
    ByteCursor boxes(item.body);
    Box data;
    while (NextBox(&boxes, &data)) {
        ByteCursor value(data.body);
        uint32_t type = 0;
        if (data.type != "data" || !value.Big32(&type) || !value.Skip(4)) {
            continue;
        }
        type &= 0xFFFFFF; // below the version byte
        const std::string_view bytes = value.Rest();
        if (!kind || kind->item == Item::Text) {
            const char* key = kind ? kind->key : freeform.c_str();
            if (type == kUtf8) {
                tags->Add(key, bytes);
            } else if (type == kUtf16) {
                tags->Add(key, Utf16AsUtf8(bytes, true));
            }
        } else if (kind->item == Item::Position) {
            // Two bytes of nothing, the number, the total.
            uint16_t number = 0, total = 0;
            if (value.Skip(2) && value.Big16(&number) && number > 0) {
                const bool hasTotal = value.Big16(&total) && total > 0;
                tags->Add(kind->key, std::to_string(number) + (hasTotal ? "/" + std::to_string(total) : ""));
            }
        } else if (kind->item == Item::GenreNumber) {
            // One more than ID3v1's number.
            uint16_t number = 0;
            if (value.Big16(&number) && number > 0) {
                tags->Add(kind->key, Id3v1GenreName(number - 1u));
            }
        } else if (!bytes.empty()) {
            // The item names no picture type: the first is the cover.
            tags->OfferPicture(true, bytes);
        }
    }
}

} // namespace

void ParseMp4Meta(std::string_view meta, FileTags* tags) {
    // A full box has its version and flags (zero) where a plain one has its first child's size.
    if (meta.size() >= 4 && (BigEndian32(meta) == 0 || (meta.size() >= 12 && meta.substr(8, 4) == "hdlr"))) {
        meta.remove_prefix(4);
    }
    std::string_view list;
    if (!FindBox(meta, "ilst", &list)) {
        return;
    }
    ByteCursor items(list);
    Box item;
    while (NextBox(&items, &item)) {
        ParseItem(item, tags);
    }
}

namespace {

struct FileBox {
    std::string type;
    uint64_t bodyAt = 0;
    uint64_t bodyLength = 0;
};

// The box at `at` among boxes that end at `end`, read from its header alone.
bool BoxAt(TagSource& source, uint64_t at, uint64_t end, FileBox* box) {
    std::string header;
    if (at >= end || end - at < kBoxHeaderBytes || !source.Read(at, kBoxHeaderBytes, &header)) {
        return false;
    }
    const uint32_t size = BigEndian32(header);
    box->type = header.substr(4, 4);
    uint64_t headerBytes = kBoxHeaderBytes, total = size;
    if (size == 1) {
        std::string large;
        if (!source.Read(at + kBoxHeaderBytes, 8, &large)) {
            return false;
        }
        ByteCursor(large).Big64(&total);
        headerBytes += 8;
    } else if (size == 0) {
        total = end - at;
    }
    if (total < headerBytes || total > end - at) {
        return false;
    }
    box->bodyAt = at + headerBytes;
    box->bodyLength = total - headerBytes;
    return true;
}

bool FindFileBox(TagSource& source, uint64_t at, uint64_t end, const char* type, FileBox* found) {
    FileBox box;
    for (; BoxAt(source, at, end, &box); at = box.bodyAt + box.bodyLength) {
        if (box.type == type) {
            *found = box;
            return true;
        }
    }
    return false;
}

} // namespace

void ReadMp4Tags(TagSource& source, FileTags* tags) {
    FileBox movie, holder;
    if (!FindFileBox(source, 0, source.Size(), "moov", &movie)) {
        return;
    }
    const uint64_t movieEnd = movie.bodyAt + movie.bodyLength;
    std::string bytes;
    std::string_view meta;
    // iTunes keeps its items in the user data; some writers put the meta box in the movie box itself.
    if (FindFileBox(source, movie.bodyAt, movieEnd, "udta", &holder) &&
        source.Read(holder.bodyAt, holder.bodyLength, &bytes) && FindBox(bytes, "meta", &meta)) {
        ParseMp4Meta(meta, tags);
    } else if (FindFileBox(source, movie.bodyAt, movieEnd, "meta", &holder) &&
               source.Read(holder.bodyAt, holder.bodyLength, &bytes)) {
        ParseMp4Meta(bytes, tags);
    }
}

} // namespace scrivane_encode
