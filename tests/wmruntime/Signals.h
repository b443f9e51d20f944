// SPDX-License-Identifier: LGPL-2.1-or-later
// Test signals for the runtime's tests: planar float audio in [-1, 1], and its PCM bytes.
#pragma once

#include <cstdint>
#include <vector>

using Planar = std::vector<std::vector<float>>;

// Tones of the given frequencies (Hz), each at the given amplitude, the same on every channel except for a
// phase that differs per channel, so channels can be told apart.
Planar Tones(uint32_t sampleRate, int channels, double seconds, const std::vector<double>& frequencies,
             double amplitude);

// Tones of 440 and 1234 Hz plus pink noise, with noise independent per channel; deterministic.
Planar TonesAndPinkNoise(uint32_t sampleRate, int channels, double seconds);

// Interleaved PCM: 8-bit unsigned, 16, 24 or 32-bit signed, or 32-bit float when isFloat.
std::vector<uint8_t> ToPcm(const Planar& audio, int bits, bool isFloat);
