// SPDX-License-Identifier: LGPL-2.1-or-later
// Check bytes: how the registry tells a stream's type by its contents, for the File Source (Async) and
// AddSourceFilter to choose a stream's subtype and source filter (HKEY_CLASSES_ROOT\Media
// Type\{major}\{subtype}, the strings "0", "1", ...). A string is groups of four fields,
// "offset,count,mask,value": the offset in decimal, negative from the end of the stream; the mask and the
// value in hexadecimal, an empty mask all ones, and one shorter than `count` bytes (as the system's own
// strings have it: "0,1,00,0") taken with zeros after it. Every group of a string must match. Header-only, so
// that the platform and the tools match alike.
#pragma once

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/RegistryKey.h"

namespace check_bytes {

// Reads `count` bytes at `offset` (from the end when negative) into `bytes`; false when the stream has none
// there.
using ByteReader = std::function<bool(long long offset, size_t count, std::vector<unsigned char>* bytes)>;

// Hexadecimal digits as `count` bytes, zeros after them; false for anything else or more than `count`.
inline bool ParseHex(const std::string& text, size_t count, std::vector<unsigned char>* bytes) {
    if (text.size() > count * 2) {
        return false;
    }
    bytes->assign(count, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char digit = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(digit)) {
            return false;
        }
        const unsigned value = std::isdigit(digit) ? digit - '0' : unsigned(std::tolower(digit) - 'a' + 10);
        (*bytes)[i / 2] = static_cast<unsigned char>((*bytes)[i / 2] | value << (i % 2 == 0 ? 4 : 0));
    }
    return true;
}

// The comma-separated fields of a string, without the spaces around them.
inline std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string field =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!field.empty() && field.front() == ' ') {
            field.erase(field.begin());
        }
        while (!field.empty() && field.back() == ' ') {
            field.pop_back();
        }
        fields.push_back(field);
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// Every group of the string matches the stream; a malformed string matches nothing.
inline bool Matches(const std::string& checkBytes, const ByteReader& read) {
    const std::vector<std::string> fields = Fields(checkBytes);
    if (fields.empty() || fields.size() % 4 != 0) {
        return false;
    }
    for (size_t group = 0; group < fields.size(); group += 4) {
        char* end = nullptr;
        const long long offset = std::strtoll(fields[group].c_str(), &end, 10);
        const long count = std::strtol(fields[group + 1].c_str(), nullptr, 10);
        if (fields[group].empty() || *end != '\0' || count <= 0 || count > 4096) {
            return false;
        }
        std::vector<unsigned char> mask(size_t(count), 0xFF);
        std::vector<unsigned char> value;
        std::vector<unsigned char> found;
        if ((!fields[group + 2].empty() && !ParseHex(fields[group + 2], size_t(count), &mask)) ||
            fields[group + 3].empty() || !ParseHex(fields[group + 3], size_t(count), &value) ||
            !read(offset, size_t(count), &found) || found.size() != size_t(count)) {
            return false;
        }
        for (size_t i = 0; i < size_t(count); ++i) {
            if ((found[i] & mask[i]) != value[i]) {
                return false;
            }
        }
    }
    return true;
}

// Whether any check-byte string of a registered type ("0", "1", ... of its key) matches the stream.
inline bool AnyMatches(const platform::ReadKey& type, const ByteReader& read) {
    for (int index = 0;; ++index) {
        const std::string checkBytes = type.String(std::to_string(index));
        if (checkBytes.empty()) {
            return false;
        }
        if (Matches(checkBytes, read)) {
            return true;
        }
    }
}

} // namespace check_bytes
