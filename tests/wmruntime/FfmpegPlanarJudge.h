// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg as the independent judge of the runtime's files: ffprobe's view of a file, ffmpeg's decoding of
// it, and the measures the tests take of decoded audio against what went in.
#pragma once

#include <map>
#include <string>

#include "tests/support/ffmpeg/ShellCommand.h"
#include "tests/wmruntime/Signals.h"

// ffprobe's stream and format entries (keys such as "codec_name", "sample_rate", "TAG:language",
// "format.duration"); entries of every stream but the first are counted in "streams".
std::map<std::string, std::string> Probe(const std::string& path);

// ffmpeg's decoding of the file to planar float; errors are what ffmpeg wrote to its error output.
Planar Decode(const std::string& path, int channels, std::string* errors);

// The lag, within plus or minus maxLag samples, at which decoded best matches reference on channel 0:
// decoded[n] corresponds to reference[n - lag].
int FindLag(const Planar& reference, const Planar& decoded, int maxLag);

// Signal-to-noise ratio in dB of decoded against reference over reference samples [begin, end), decoded
// taken at the given lag, over all channels.
double Snr(const Planar& reference, const Planar& decoded, int lag, size_t begin, size_t end);

// The same after scaling each decoded channel by the gain that fits it best, for mixes whose level is the
// mixer's choice.
double ScaledSnr(const Planar& reference, const Planar& decoded, size_t begin, size_t end);
