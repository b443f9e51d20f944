// SPDX-License-Identifier: LGPL-2.1-or-later
// LIST/INFO tags: a second, seeking walk over the RIFF chunks, so the audio reader stays a single pass.
#include "tools/scrivane-encode/input/InfoChunkTags.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "tools/scrivane-encode/input/TagMapping.h"

namespace scrivane_encode {

namespace {

struct InfoField {
    char id[5];
    const char* key; // the tag's name in the tool's mapping
};

// The fields FFmpeg reads and writes, under its names; IPRT is its field for the track.
const InfoField kInfoFields[] = {
    {"INAM", "title"},   {"IART", "artist"},  {"IPRD", "album"},     {"ICRD", "date"},  {"IGNR", "genre"},
    {"ICMT", "comment"}, {"ICOP", "copyright"}, {"ITRK", "track"}, {"IPRT", "track"},
};

// A LIST chunk larger than this holds more than tags (a wave list, say) and is not read into memory.
const uint32_t kLargestInfoList = 1 << 20;

uint32_t Little32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

const char* KeyOf(const char* id) {
    for (const InfoField& field : kInfoFields) {
        if (std::memcmp(field.id, id, 4) == 0) {
            return field.key;
        }
    }
    return nullptr;
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead < 0x80) {
        length = 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
    }
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool IsUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace

std::string InfoTextAsUtf8(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.find('\0'));
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    if (IsUtf8(text)) {
        return text;
    }
    std::string utf8;
    for (unsigned char c : text) {
        if (c < 0x80) {
            utf8.push_back(char(c));
        } else {
            utf8.push_back(char(0xC0 | c >> 6));
            utf8.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

std::vector<TagSetting> ParseInfoList(const std::string& body) {
    std::vector<TagSetting> tags;
    if (body.size() < 4 || body.compare(0, 4, "INFO") != 0) {
        return tags;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(body.data());
    for (size_t at = 4; at + 8 <= body.size();) {
        const uint32_t size = Little32(bytes + at + 4);
        if (size > body.size() - at - 8) {
            break; // a field past the end of its list: the rest of the list is not trusted
        }
        if (const char* key = KeyOf(body.data() + at)) {
            AttributesOfFileTag(key, InfoTextAsUtf8(body.substr(at + 8, size)), &tags);
        }
        at += 8 + size + (size & 1);
    }
    return tags;
}

std::vector<TagSetting> ReadInfoTags(std::FILE* file) {
    std::vector<TagSetting> tags;
    unsigned char riff[12];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(riff, 1, sizeof(riff), file) != sizeof(riff) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return tags;
    }
    unsigned char header[8];
    while (std::fread(header, 1, sizeof(header), file) == sizeof(header)) {
        const uint32_t size = Little32(header + 4);
        const int64_t padded = int64_t(size) + (size & 1);
        if (std::memcmp(header, "LIST", 4) != 0 || size > kLargestInfoList) {
            // A data size of 0xFFFFFFFF (a stream's placeholder) ends the walk here, past the end.
            if (padded > LONG_MAX || std::fseek(file, long(padded), SEEK_CUR) != 0) {
                break;
            }
            continue;
        }
        std::string body(size, '\0');
        if (std::fread(&body[0], 1, size, file) != size) {
            break;
        }
        for (TagSetting& tag : ParseInfoList(body)) {
            tags.push_back(std::move(tag));
        }
        if ((size & 1) && std::fseek(file, 1, SEEK_CUR) != 0) {
            break;
        }
    }
    return tags;
}

} // namespace scrivane_encode
