// SPDX-License-Identifier: LGPL-2.1-or-later
// The WM/Picture attribute's value as a Windows Media file's header holds it, the picture record: the picture
// type (BYTE), the data's length (DWORD, little-endian), the MIME type and the description (UTF-16LE, each
// with its terminator), then exactly that much data. Every byte lives in the record itself, so it survives
// being copied as an opaque binary value. One writer and one reader for the filter, the tool and the runtime.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace wmpicture {

using Text = std::basic_string<WCHAR>;

// The picture type of a front cover.
constexpr BYTE kFrontCover = 3;

// The record's fixed part: the type and the data's length.
constexpr size_t kFixedBytes = 1 + 4;

struct Parts {
    BYTE pictureType = kFrontCover;
    Text mimeType;
    Text description;
    std::vector<BYTE> data;
};

// Bytes of a text in the record, its terminator included.
inline size_t TextBytes(size_t characters) {
    return (characters + 1) * sizeof(WCHAR);
}

// Bytes of the record of a picture with these parts.
inline size_t RecordBytes(size_t mimeCharacters, size_t descriptionCharacters, size_t dataBytes) {
    return kFixedBytes + TextBytes(mimeCharacters) + TextBytes(descriptionCharacters) + dataBytes;
}

namespace detail {

inline void PutText(const WCHAR* text, size_t characters, std::vector<BYTE>* record) {
    for (size_t i = 0; i <= characters; ++i) {
        const unsigned unit = i < characters ? static_cast<unsigned>(text[i]) : 0u;
        record->push_back(static_cast<BYTE>(unit & 0xFF));
        record->push_back(static_cast<BYTE>(unit >> 8));
    }
}

// UTF-16LE text up to its terminator, from `at` within length bytes; false when no terminator comes.
inline bool ReadText(const BYTE* value, size_t length, size_t* at, Text* text) {
    text->clear();
    for (; *at + sizeof(WCHAR) <= length; *at += sizeof(WCHAR)) {
        const WCHAR unit = static_cast<WCHAR>(value[*at] | value[*at + 1] << 8);
        if (unit == 0) {
            *at += sizeof(WCHAR);
            return true;
        }
        text->push_back(unit);
    }
    return false;
}

} // namespace detail

// The record of a picture. The texts are read up to their length, without a terminator of their own.
inline std::vector<BYTE> Encode(BYTE pictureType, const WCHAR* mimeType, size_t mimeCharacters,
                                const WCHAR* description, size_t descriptionCharacters, const BYTE* data,
                                DWORD dataBytes) {
    std::vector<BYTE> record;
    record.reserve(RecordBytes(mimeCharacters, descriptionCharacters, dataBytes));
    record.push_back(pictureType);
    for (int shift = 0; shift < 32; shift += 8) {
        record.push_back(static_cast<BYTE>(dataBytes >> shift));
    }
    detail::PutText(mimeType, mimeCharacters, &record);
    detail::PutText(description, descriptionCharacters, &record);
    record.insert(record.end(), data, data + dataBytes);
    return record;
}

// Reads a record. False unless the value is one: a MIME type that is not empty, both texts terminated, and a
// data length that is not 0 and is exactly what follows them.
inline bool Parse(const BYTE* value, size_t length, Parts* parts) {
    if (length < kFixedBytes) {
        return false;
    }
    const DWORD dataBytes = value[1] | value[2] << 8 | value[3] << 16 | static_cast<DWORD>(value[4]) << 24;
    size_t at = kFixedBytes;
    if (!detail::ReadText(value, length, &at, &parts->mimeType) || parts->mimeType.empty() ||
        !detail::ReadText(value, length, &at, &parts->description) || dataBytes == 0 ||
        length - at != dataBytes) {
        return false;
    }
    parts->pictureType = value[0];
    parts->data.assign(value + at, value + length);
    return true;
}

} // namespace wmpicture
