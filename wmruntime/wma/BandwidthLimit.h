// SPDX-License-Identifier: LGPL-2.1-or-later
// How high a packet codes at low bit rates. Where the bits cannot give every band a fair share, high bands
// far below the spectrum's loudest part come out coded by a stray level here and there, which is heard as a
// noisy, shimmering top; leaving them out, as a steady low-pass, sounds better and hands their bits to the
// bands below. The limit follows the music: the spectrum around the packet, the power below 4 kHz, and
// where the spectrum stays a fixed distance below that for good. It is decided from the input alone (the
// packet and four frames either side), so it is the same wherever the stream is cut into segments. Const
// after construction.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wmruntime/wma/Mdct.h"

namespace wmruntime::wma {

class BandwidthLimit {
public:
    static constexpr int kGroups = 64; // equal slices of the spectrum from 0 Hz to half the sample rate
    using Spectrum = std::array<float, kGroups>; // mean power per coefficient of each slice

    BandwidthLimit(int sampleRate, int channels, int64_t bitRate, int frameLength);

    // False where the rate codes the whole spectrum.
    bool Active() const { return range > 0; }
    // Whether a limit at this rate is active, without making one.
    static bool ActiveAt(int sampleRate, int channels, int64_t bitRate);
    // The frames a packet's limit looks at beyond its own, on either side (the encoder keeps the input of
    // the frames before, and holds the packet after as its lookahead).
    static constexpr int kContextFrames = 4;

    // The power spectrum of one frame of input: samples[c] holds 2 frameLength samples of channel c, the
    // frame and half a frame either side.
    Spectrum Measure(const float* const* samples, std::vector<float>* scratch) const;

    // The slices to code (the first Groups() of kGroups) from the spectra of the frames around a packet.
    int Groups(const std::vector<const Spectrum*>& spectra) const;
    // The same for a packet whose rate is not the stream's (where it varies with the music): judged by
    // bitRate, from no limit at high rates to the lowest rates' (what an active limit measures serves).
    int GroupsAt(const std::vector<const Spectrum*>& spectra, int64_t bitRate) const;

private:
    int GroupsWithin(const std::vector<const Spectrum*>& spectra, double within) const;

    int sampleRate;
    int channels;
    int frameLength;
    double range = 0; // how far below the loudest slice a slice still is coded, dB; 0: no limit
    Mdct transform;
    std::vector<float> window;
};

} // namespace wmruntime::wma
