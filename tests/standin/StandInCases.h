// SPDX-License-Identifier: LGPL-2.1-or-later
// The settings that the runtime stand-in encodes on both targets: the Wine test of the tool runs each under
// Wine, and the Linux comparison runs each on both targets and compares the files. An input of each case is
// made by MakeInput, a cover by CoverPng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/PcmFormat.h"
#include "tests/support/WaveFile.h"

namespace standin {

struct ToolCase {
    const char* name;
    DWORD inputRate; // Hz
    WORD inputChannels;
    WORD inputBits;
    double seconds;
    std::vector<std::string> options; // before the files; "COVER" is the cover's path
    DWORD outputRate;                 // what the file holds
    WORD outputChannels;
};

// Mono and stereo, constant bit rate and quality, the filter's conversion and the writer's, tags and a
// cover; one thread and several. The pool starts a thread only while the others are busy, and the tool
// reads slower than a few threads encode: forty seconds keep four at work.
inline const std::vector<ToolCase>& ToolCases() {
    static const std::vector<ToolCase> cases = {
        {"StereoCbrOneThread", 44100, 2, 16, 3.0, {"--bitrate", "128000", "--threads", "1"}, 44100, 2},
        {"StereoCbrFourThreads", 44100, 2, 16, 40.0, {"--bitrate", "128000", "--threads", "4"}, 44100, 2},
        {"MonoCbr", 22050, 1, 16, 2.0, {"--threads", "2"}, 22050, 1},
        {"StereoQuality", 44100, 2, 16, 6.0, {"--quality", "90", "--threads", "3"}, 44100, 2},
        {"FiltersConversion", 48000, 2, 24, 2.0,
         {"--own-conversion", "--rate", "44100", "--channels", "1", "--threads", "1"}, 44100, 1},
        {"WritersConversion", 48000, 2, 24, 2.0, {"--rate", "44100", "--channels", "1", "--threads", "2"}, 44100,
         1},
        {"TagsAndCover", 44100, 2, 16, 1.0,
         {"--title", "Ballad", "--artist", "The Band", "--album", "First", "--year", "1999", "--picture", "COVER",
          "--threads", "2"},
         44100, 2},
    };
    return cases;
}

// A WAV file of two tones and a little noise, the same bytes on every target: integer arithmetic only.
inline std::string MakeInput(const ToolCase& c) {
    const WAVEFORMATEX format = PcmFormat(c.inputChannels, c.inputBits, c.inputRate);
    const uint32_t frames = static_cast<uint32_t>(c.seconds * c.inputRate);
    const int bytes = c.inputBits / 8;
    std::string audio;
    audio.reserve(size_t(frames) * format.nBlockAlign);
    uint32_t noise = 12345;
    // Triangle waves of two periods, one per channel, a tenth of full scale, with a noise floor.
    const int32_t full = 1 << (c.inputBits - 1);
    for (uint32_t i = 0; i < frames; ++i) {
        for (WORD channel = 0; channel < c.inputChannels; ++channel) {
            const uint32_t period = channel == 0 ? 100 : 73;
            const int32_t phase = int32_t(i % period);
            const int32_t half = int32_t(period / 2);
            const int32_t triangle = (phase < half ? phase : int32_t(period) - phase) * 2 - half;
            noise = noise * 1103515245u + 12345u;
            const int32_t value = triangle * (full / 10 / half) + int32_t(noise >> 24) - 128;
            PutLittleEndian(audio, uint32_t(value), bytes);
        }
    }
    return PcmWaveHeader(format, uint32_t(audio.size())) + audio;
}

// An 8 by 8 red PNG image.
inline std::string CoverPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29,
        0xdc, 0x00, 0x00, 0x00, 0x09, 0x70, 0x48, 0x59, 0x73, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x4f, 0x25, 0xc4, 0xd6, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c,
        0x63, 0xf8, 0xcb, 0xc0, 0x80, 0x15, 0x61, 0x17, 0x1d, 0xb4, 0x12, 0x00, 0xf6, 0x70, 0x3f, 0x41,
        0xb6, 0x1a, 0x41, 0x4d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The case's options with the cover's path in place.
inline std::vector<std::string> Options(const ToolCase& c, const std::string& cover) {
    std::vector<std::string> options = c.options;
    for (std::string& option : options) {
        if (option == "COVER") {
            option = cover;
        }
    }
    return options;
}

} // namespace standin
