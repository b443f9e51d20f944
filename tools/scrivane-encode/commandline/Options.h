// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of scrivane-encode: every encoder setting and override field, and the tool's own modes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/scrivane-encode/commandline/TagOptions.h"

namespace scrivane_encode {

enum class Codec { Wma, Professional, Lossless };

// The writer's buffer window when none is asked for, in milliseconds.
constexpr uint32_t kDefaultBufferWindow = 3000;

// What the user chose about the encoding itself; the same for every file of a run.
struct EncodingChoices {
    Codec codec = Codec::Wma;
    bool codecGiven = false;         // --codec was on the command line (it narrows --list-formats)
    std::optional<uint32_t> bitRate; // bits per second, for constant bit rate; unset: fitted to the input
    std::optional<uint32_t> quality; // 0 to 100: variable bit rate at this quality
    uint32_t passes = 1;             // 1 or 2
    bool drm = false;
    uint32_t bufferWindow = 0;        // milliseconds; 0 is the encoder's default (3000)
    std::optional<uint32_t> channels; // encoded channel count
    std::optional<uint32_t> bits;     // encoded bits per sample
    std::optional<uint32_t> rate;     // encoded sample rate
    bool ownConversion = false;       // the filter converts (short settings record) instead of the writer
    std::vector<TagSetting> tags;     // in command-line order
    std::string picture;              // the front cover image file, or empty
    bool noCopyTags = false;          // leave the input's own tags out of the header
    std::optional<uint32_t> threads;  // encoder threads of the Linux runtime; unset: its own setting
};

struct Options {
    std::string input;  // an audio file, or "-" for standard input; for --list-formats, empty when not given
    std::string output; // the WMA file to write; "-" for standard output
    EncodingChoices encoding;
    // Several inputs: each encoded into outputDirectory, `jobs` at a time.
    std::vector<std::string> inputs;
    std::string outputDirectory;
    uint32_t jobs = 1;
    bool overwrite = false;   // -y: replace an existing output (with -o: instead of skipping it)
    bool noOverwrite = false; // -n: never replace one; with neither, ask on a terminal (with -o: skip it)
    bool listFormats = false;
    bool quiet = false;
    bool verbose = false; // say what was chosen: the graph, the formats, the conversion, the time per stage
    bool progress = true; // the progress line, where standard error is a terminal and not quiet
    bool version = false;
    bool help = false;
};

// Parses argv as getopt_long does: long options with their value after '=' or as the next argument, short
// options bundled ("-yq") with a value attached ("-j4") or next, and "--" ending the options. On failure
// returns false with one sentence in `error`.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The usage and the options, one entry for each, from the table the parser walks.
std::string UsageText();

} // namespace scrivane_encode
