// SPDX-License-Identifier: LGPL-2.1-or-later
// The noise shape of a stream's format.
#include "wmruntime/wma/NoiseShape.h"

namespace wmruntime::wma {

namespace {

// Measured on eight clips of game music at 44.1 kHz stereo: 0.3 grades +0.06 over 0 at 64 kb/s, 0.2 and 0.4
// a little lower, 0.6 0.3 lower; with mid/side sharing the quieter channel's noise, 96 and 128 kb/s grade
// +0.15 and +0.12 over neither.
const double kFlattening = 0.3;

// At 22.05 kHz, whose frames are half as long, the lowest rates grade higher with noise much closer to white,
// the clips graded lowest most (on the same eight clips, converted): 0.8 grades +0.09 on the mean at 24 kb/s
// mono, +0.08 at 24 kb/s stereo and +0.25 at 32 kb/s stereo, 0.65 and 1.0 a little below 0.8. Above those
// rates it costs: 0.8 0.08 at 48 kb/s stereo, 0.55 0.2 at 32 kb/s mono, 0.6 0.3 at 40 kb/s mono and 0.24 at
// 64 kb/s stereo; so does 0.8 at the 24 kb/s stereo of 32 and 44.1 kHz (0.1 and 0.35). The starved rates are
// told apart by the decoder's own measure of a stream's bits (that of its noise-coding rules): bits per
// sample and channel, times 1.6 with two channels; 1.09 at 24 kb/s mono, 1.16 at 32 kb/s stereo, 1.45 at
// 32 kb/s mono.
const int kShortFrameRatesLow = 16001;
const int kShortFrameRatesHigh = 22050;
const double kStarvedBits = 1.2;
const double kStarvedFlattening = 0.8;

} // namespace

double NoiseFlattening(int sampleRate, int channels, int64_t bitRate) {
    double bits = static_cast<double>(bitRate) / (static_cast<double>(channels) * sampleRate);
    if (channels == 2) {
        bits *= 1.6;
    }
    const bool shortFrames = sampleRate >= kShortFrameRatesLow && sampleRate <= kShortFrameRatesHigh;
    return shortFrames && bits <= kStarvedBits ? kStarvedFlattening : kFlattening;
}

} // namespace wmruntime::wma
