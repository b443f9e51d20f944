// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg as the independent judge of the files the system writes: what ffprobe reports of the file, the
// decoded audio (interleaved, or one vector per channel), and how it lines up with what went in (lag, length,
// signal-to-noise ratio, level, pitch).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/ffmpeg/ShellCommand.h"

namespace judge {

// The judge's commands run through the one runner of the tests' shell commands.
using shell::Capture;
using shell::Quote;

// Audio as one vector of samples per channel.
using Planar = std::vector<std::vector<float>>;

// ffprobe's entries: the first audio stream's as they are ("codec_name", "sample_rate", "TAG:language"), the
// format's prefixed ("format.duration", "format.TAG:title"), and "streams" and "audio_streams" counted (a
// cover is a stream of its own).
std::map<std::string, std::string> ProbeEntries(const std::string& file);

// The entries a test of the audio stream asks most often.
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
// The same, one vector per channel; *errors gets what FFmpeg wrote to its error output.
Planar Decode(const std::string& file, int channels, std::string* errors);
// What a shell command writes to its standard output, decoded from the pipe, interleaved.
std::vector<float> DecodeFromPipe(const std::string& command);

Planar Deinterleave(const std::vector<float>& samples, int channels);

// The lag, within plus or minus maxLag samples, at which decoded best matches reference on channel 0:
// decoded[n] corresponds to reference[n - lag]. A window of the signal is quick and tells broadband audio
// apart; a steady tone looks the same a period later, and only the whole signal's ends tell its lag.
enum class LagSearch { Window, WholeSignal };
int FindLag(const Planar& reference, const Planar& decoded, int maxLag, LagSearch search = LagSearch::Window);

// Signal-to-noise ratio in dB of decoded against reference over reference samples [begin, end), decoded
// taken at the given lag, over all channels.
double Snr(const Planar& reference, const Planar& decoded, int lag, size_t begin, size_t end);
// The same at lag 0 over every sample both have.
double Snr(const Planar& reference, const Planar& decoded);

// The same after scaling each decoded channel by the gain that fits it best, for mixes whose level is the
// mixer's choice.
double ScaledSnr(const Planar& reference, const Planar& decoded, size_t begin, size_t end);

// The strongest frequency (Hz, to 1 Hz) of the first channel of interleaved samples, searched between low
// and high over the first second.
double DominantFrequency(const std::vector<float>& samples, int channels, int rate, double low, double high);

// The frame a WMA version 2 decoder gives back for a sample rate, a fact of the format: what a file's
// decoded length may exceed the input's by is counted in these.
size_t WmaFrameLength(int sampleRate);

// RMS level of one channel of interleaved samples in dB relative to full scale.
double LevelDb(const std::vector<float>& samples, int channels, int channel);

} // namespace judge
