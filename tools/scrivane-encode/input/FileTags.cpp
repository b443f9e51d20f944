// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/FileTags.h"

#include <cstdio>

#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagMapping.h"

#ifndef _WIN32
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/win32.h"
#include "tools/scrivane-encode/input/LibavTagsModule.h"
#endif

namespace scrivane_encode {

#ifdef _WIN32

FileTags ReadFileTags(const std::string& path) {
    FileTags found;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        found.tags = ReadInfoTags(file);
        std::fclose(file);
    }
    return found;
}

#else

namespace {

// The chunks of a WAV file that libavformat takes tags or a picture from, besides LIST/INFO.
const char kOtherTagChunks[][4] = {{'i', 'd', '3', ' '}, {'I', 'D', '3', ' '}, {'b', 'e', 'x', 't'}};

uint32_t Little32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A RIFF WAVE file whose tags can only be in LIST/INFO chunks, which the tool reads itself (as on Windows).
bool OnlyInfoTags(std::FILE* file) {
    unsigned char riff[12];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(riff, 1, sizeof(riff), file) != sizeof(riff) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return false;
    }
    unsigned char header[8];
    while (std::fread(header, 1, sizeof(header), file) == sizeof(header)) {
        for (const char* chunk : kOtherTagChunks) {
            if (std::memcmp(header, chunk, 4) == 0) {
                return false;
            }
        }
        const uint32_t size = Little32(header + 4);
        const int64_t padded = int64_t(size) + (size & 1);
        if (padded > LONG_MAX || std::fseek(file, long(padded), SEEK_CUR) != 0) {
            break;
        }
    }
    return true;
}

// The module's reader, loaded on first use and kept; null where it cannot be loaded.
LibavTagsEntry LibavTags() {
    static const LibavTagsEntry entry = []() -> LibavTagsEntry {
        const HMODULE module = LoadLibraryA(kLibavTagsModule);
        return module ? reinterpret_cast<LibavTagsEntry>(
                            reinterpret_cast<void*>(GetProcAddress(module, kLibavTagsEntry)))
                      : nullptr;
    }();
    return entry;
}

} // namespace

FileTags ReadFileTags(const std::string& path) {
    FileTags found;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        const bool onlyInfo = OnlyInfoTags(file);
        if (onlyInfo) {
            found.tags = ReadInfoTags(file);
        }
        std::fclose(file);
        if (onlyInfo) {
            return found;
        }
    }
    const LibavTagsEntry read = LibavTags();
    if (!read) {
        return found;
    }
    const LibavTagsReceiver receiver = {
        &found,
        [](void* context, const char* key, const char* value) {
            AttributesOfFileTag(key, value, &static_cast<FileTags*>(context)->tags);
        },
        [](void* context, const char* bytes, size_t size) { static_cast<FileTags*>(context)->cover.assign(bytes, size); },
    };
    read(path.c_str(), &receiver);
    return found;
}

#endif

} // namespace scrivane_encode
