// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/AudioSource.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/scrivane-encode/input/SystemFileSource.h"
#include "tools/scrivane-encode/input/WavFileSource.h"

namespace scrivane_encode {

namespace {

// RIFF, RF64 or BW64 with WAVE: the WAV reader's own, which also takes them from a pipe. Only a regular file
// is looked into: the bytes of a FIFO or a device read here would be gone for the reader, which takes those
// as WAV streams.
bool StartsAsWave(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return true;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return true; // the WAV reader says why it cannot be opened
    }
    char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const bool riff = std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0 ||
                      std::memcmp(head, "BW64", 4) == 0;
    return got == sizeof head && riff && std::memcmp(head + 8, "WAVE", 4) == 0;
}

} // namespace

OpenedSource OpenAudioSource(const std::string& path) {
    if (path == "-" || StartsAsWave(path)) {
        return OpenWavFileSource(path);
    }
    return OpenSystemFileSource(path);
}

} // namespace scrivane_encode
