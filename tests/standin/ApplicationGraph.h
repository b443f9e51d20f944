// SPDX-License-Identifier: LGPL-2.1-or-later
// A graph as an application builds it, on both targets: the platform's filter graph (Wine's under Wine),
// the song's source by AddSourceFilter (the File Source (Async)) and Render (the WAVE parser), and our filter
// from scrivane.ax through its class factory, set up by a row of settings. The Wine test runs every row, and
// the Linux comparison runs each on both targets and compares the files.
#pragma once

#include <string>

#include "platform/win32.h"
#include "scrivane/IEncoderConfig.h"

namespace standin {

struct GraphCase {
    const char* name;
    WORD inputChannels; // of a 44.1 kHz 16-bit song of two seconds
    EncoderSettings settings;
    DWORD overrideChannels; // 0: no override
    const char* threads;    // the runtime's thread setting
    bool tagged;            // a title and a cover
    WORD outputChannels;
};

// Mono and stereo, constant bit rate and quality, the writer's conversion (the whole settings record) and
// the filter's (its short form), tags and a cover, one encoder thread and several.
extern const GraphCase kGraphCases[6];

constexpr double kSongSeconds = 2.0;
std::string Song(WORD channels);

// Encodes the WAV file at songPath into outputPath (paths as the platform's file calls take them) through
// the graph; a step that fails is a test failure.
void EncodeThroughGraph(const GraphCase& c, const std::string& songPath, const std::string& outputPath);

} // namespace standin
