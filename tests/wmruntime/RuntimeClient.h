// SPDX-License-Identifier: LGPL-2.1-or-later
// Drives the runtime module through its exports and interfaces the way the encoder does: enumerate the
// codec's formats, build a one-stream profile, set the writer's PCM input, attributes and file name, write
// the samples and end.
#pragma once

#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/audio.h"
#include "platform/wmsdk.h"

// The module's exports, loaded with LoadLibraryA as the system loads them.
ComPtr<IWMProfileManager> NewProfileManager();
ComPtr<IWMWriter> NewWriter();

// A codec format picked from the enumeration.
struct FormatRequest {
    bool variable; // quality-based format
    DWORD rate;    // bits per second, or the quality for a quality-based format
    DWORD sampleRate;
    WORD channels;
    DWORD passes; // 1 or 2
};

// The first enumerated format that matches, as a stream configuration; null when there is none.
ComPtr<IWMStreamConfig> FindFormat(IWMProfileManager* manager, const FormatRequest& request);

// The WAVEFORMATEX of a stream configuration's media type, with its codec bytes.
std::vector<BYTE> FormatBlockOf(IWMStreamConfig* config);

struct ProfileRequest {
    FormatRequest format;
    DWORD bufferWindow = 3000;
    std::u16string language = u"en-us";
};

// A profile named "Custom Profile" with stream 1, "Audio Stream", connection "Audio"; null on failure. The
// module's profile manager makes it unless another is given.
ComPtr<IWMProfile> BuildProfile(const ProfileRequest& request, IWMProfileManager* manager = nullptr);

struct PcmInput {
    DWORD sampleRate;
    WORD channels;
    WORD bits;
    bool isFloat = false;
    bool extensible = false;
    DWORD channelMask = 0;
};

// Sets input 0 of the writer to this PCM; the writer's result.
HRESULT SetPcmInput(IWMWriter* writer, const PcmInput& input);

// Writes the bytes in samples of chunkBytes, each stamped with the time its audio ends.
HRESULT WriteSamples(IWMWriter* writer, const std::vector<uint8_t>& pcm, size_t chunkBytes,
                     DWORD bytesPerSecond);

struct FileRequest {
    ProfileRequest profile;
    PcmInput input;
    bool drm = false;
    size_t chunkBytes = 17640;
};

// A whole encoding run into path; the first failing result, with the step that failed in *step. The
// module's writer and profile manager do it unless others are given.
HRESULT WriteFile(const std::string& path, const FileRequest& request, const std::vector<uint8_t>& pcm,
                  std::string* step, IWMWriter* writer = nullptr, IWMProfileManager* manager = nullptr);

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadAll(const std::string& path);

// A scratch directory for one test program, removed at exit.
const std::string& ScratchDirectory();
