// SPDX-License-Identifier: LGPL-2.1-or-later
// The tagged files MakeTagInputs.sh makes with the build, for the tests of both targets: where they are, the
// header attributes their tags become, and a WAV file with an "id3 " chunk, which FFmpeg does not write.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tag_inputs {

inline std::string InputPath(const std::string& name) {
#ifdef _WIN32
    return std::string("Z:") + SCRIVANE_TAG_INPUTS + "/" + name; // Wine's drive of the host's root
#else
    return std::string(SCRIVANE_TAG_INPUTS) + "/" + name;
#endif
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Attributes = std::map<std::string, std::string>;

// What the script's tags become.
inline const Attributes& AllTags() {
    static const Attributes tags = {
        {"Title", "Night Song"},       {"Author", "The Band"},        {"WM/AlbumTitle", "First"},
        {"WM/AlbumArtist", "Various"}, {"WM/Year", "2019"},           {"WM/Genre", "Jazz"},
        {"WM/TrackNumber", "3"},       {"TrackTotal", "12"},          {"WM/PartOfSet", "1/2"},
        {"WM/Composer", "Someone"},    {"Description", "Live, once"}, {"Copyright", "(c) Orvell"},
        {"WM/Lyrics", "La la"},
    };
    return tags;
}

// What a WAV file's INFO chunk holds of them as FFmpeg writes it: no album artist, disc, composer or lyrics.
inline const Attributes& InfoTags() {
    static const Attributes tags = {
        {"Title", "Night Song"}, {"Author", "The Band"},        {"WM/AlbumTitle", "First"},
        {"WM/Year", "2019"},     {"WM/Genre", "Jazz"},          {"WM/TrackNumber", "3"},
        {"TrackTotal", "12"},    {"Description", "Live, once"}, {"Copyright", "(c) Orvell"},
    };
    return tags;
}

// The inputs, what each carries and whether Wine's own filters decode its audio. The WAV file with an "id3 "
// chunk has no name here: each test writes it where it reads it (WavWithId3Chunk).
struct TagInput {
    const char* file; // in the inputs' folder
    const Attributes& tags;
    bool cover;
    bool wineDecodes;
};

inline const std::vector<TagInput>& TagInputFiles() {
    static const std::vector<TagInput> inputs = {
        {"tagged.flac", AllTags(), true, true},  {"tagged.ogg", AllTags(), true, true},
        {"tagged.opus", AllTags(), true, true},  {"tagged.mp3", AllTags(), true, true},
        {"tagged.m4a", AllTags(), true, false},  {"tagged.aiff", AllTags(), true, false},
        {nullptr, AllTags(), true, true},        {"tagged.caf", AllTags(), false, false},
        {"tagged.wma", AllTags(), false, false}, {"tagged.wav", InfoTags(), false, true},
    };
    return inputs;
}

inline std::string Little32(uint32_t value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// The WAV file with the MP3 file's ID3v2 tag in an "id3 " chunk after its audio; empty without them.
inline std::string WavWithId3Chunk() {
    const std::string wav = ReadBytes(InputPath("tagged.wav"));
    const std::string mp3 = ReadBytes(InputPath("tagged.mp3"));
    if (wav.size() < 12 || mp3.size() < 10) {
        return std::string();
    }
    const auto byte = [&](size_t at) { return uint32_t(static_cast<unsigned char>(mp3[at])); };
    const uint32_t tagBytes = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9));
    std::string chunk = "id3 " + Little32(tagBytes) + mp3.substr(0, tagBytes);
    if (tagBytes % 2) {
        chunk.push_back('\0');
    }
    return "RIFF" + Little32(uint32_t(wav.size() - 8 + chunk.size())) + wav.substr(8) + chunk;
}

} // namespace tag_inputs
