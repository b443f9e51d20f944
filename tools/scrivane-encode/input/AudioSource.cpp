// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/AudioSource.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/scrivane-encode/input/SystemFileSource.h"
#include "tools/scrivane-encode/input/WavFileSource.h"

namespace scrivane_encode {

namespace {

// RIFF, RF64 or BW64 with WAVE in the first twelve bytes.
bool IsWaveHead(const std::string& head) {
    const std::string riff = head.substr(0, 4);
    return head.size() >= 12 && (riff == "RIFF" || riff == "RF64" || riff == "BW64") &&
           head.compare(8, 4, "WAVE") == 0;
}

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
    return IsWaveHead(std::string(head, got));
}

// Standard input by its first bytes: WAV through the WAV reader, which gets them back, anything else through
// the system's source filters.
OpenedSource OpenStandardInput() {
    std::string error;
    std::unique_ptr<InputStream> stream = InputStream::Open("-", &error);
    if (!stream) {
        return OpenWavFileSource("-"); // which says why
    }
    char head[12] = {};
    const size_t got = stream->ReadFully(head, sizeof head);
    const std::string bytes(head, got);
    if (got == 0 || IsWaveHead(bytes)) {
        stream->Unread(bytes);
        return OpenWavStream(std::move(stream), "-");
    }
#ifdef _WIN32
    stream->Unread(bytes);
    return OpenSystemStreamSource(std::move(stream));
#else
    return OpenSystemStreamSource(bytes);
#endif
}

} // namespace

OpenedSource OpenAudioSource(const std::string& path) {
    if (path == "-") {
        return OpenStandardInput();
    }
    if (StartsAsWave(path)) {
        return OpenWavFileSource(path);
    }
    return OpenSystemFileSource(path);
}

} // namespace scrivane_encode
