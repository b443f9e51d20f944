// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg as the independent judge of the files the encoder tool writes: what ffprobe reports of the stream,
// the decoded audio, and how it lines up with the input (lag, length, signal-to-noise ratio).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ffmpeg/ShellCommand.h"

namespace judge {

// The judge's commands run through the one runner of the tests' shell commands.
using shell::Capture;
using shell::Quote;

struct StreamInfo {
    std::string codec; // "wmav2"
    int sampleRate = 0;
    int channels = 0;
    double duration = 0; // seconds, from the container
    int streams = 0;     // audio streams in the file
};
StreamInfo Probe(const std::string& file);

// The container's tags as ffprobe reads them: "title=...\n" lines.
std::string ProbeTags(const std::string& file);

// The file decoded to interleaved float samples at its own rate and channel count.
std::vector<float> Decode(const std::string& file);
// The same for what a shell command writes to its standard output, decoded from the pipe.
std::vector<float> DecodeFromPipe(const std::string& command);

// The lag (in frames, within +-maxLag) at which the decoded channel best matches the reference channel.
int BestLag(const std::vector<float>& reference, const std::vector<float>& decoded, int channels, int maxLag);

// Signal-to-noise ratio in dB of decoded against reference over their common frames at lag 0, skipping
// `skipFrames` at each end.
double SnrDb(const std::vector<float>& reference, const std::vector<float>& decoded, int channels,
             size_t skipFrames);

// The strongest frequency (Hz, to 1 Hz) of one channel, searched between low and high.
double DominantFrequency(const std::vector<float>& samples, int channels, int rate, double low, double high);

// RMS level of one channel in dB relative to full scale.
double LevelDb(const std::vector<float>& samples, int channels, int channel);

} // namespace judge
