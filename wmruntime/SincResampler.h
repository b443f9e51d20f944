// SPDX-License-Identifier: LGPL-2.1-or-later
// Changes the sample rate of planar float audio: a polyphase Kaiser-windowed sinc filter of kLowRateTaps taps
// at the lower of the two rates (more at the input rate when down-sampling, so that the filter's width
// follows the output's band). Its band edge is 99.6% of the lower rate's Nyquist frequency and its window
// gives some 96 dB of stopband: flat to well within 0.01 dB up to 90% of that Nyquist frequency, with the
// images and aliases of everything below it some 96 dB down. Output k lies at input time k x inRate /
// outRate exactly (an integer position and phase, no accumulated error), so the output has no delay: its
// first sample is the input's first. The filter is computed at construction from basic arithmetic only
// (its own sine and Bessel series, no libm transcendental), and each output sums its taps in a fixed
// order, so every build on every target gives the same bits. Where the rates' ratio needs more than
// kMostPhases phases, the filter is tabulated at fewer and interpolated linearly between them.
// Allocates as its input grows, never per sample. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wmruntime {

class SincResampler {
public:
    static constexpr int kLowRateTaps = 64; // taps at the lower rate; a multiple of kLanes
    static constexpr int kLanes = 8;        // partial sums per output, added in a fixed order
    static constexpr uint32_t kMostPhases = 1024;

    // Rates in Hz, both above 0 and different; channels from 1.
    SincResampler(uint32_t inRate, uint32_t outRate, size_t channels);
    SincResampler(const SincResampler&) = delete;
    SincResampler& operator=(const SincResampler&) = delete;

    // Takes `frames` more input frames (one plane per channel) and appends to out, one vector per channel,
    // every output frame whose taps they complete.
    void Process(const float* const* planes, size_t frames, std::vector<std::vector<float>>* out);
    // The end of the input: appends the output frames still to come, up to the input's end in time.
    void Drain(std::vector<std::vector<float>>* out);

    // Taps per output at the input rate.
    int Taps() const { return taps; }

private:
    void Produce(bool draining, std::vector<std::vector<float>>* out);
    float Output(const float* samples, uint64_t phaseNumerator) const;

    uint64_t inStep;          // input rate / gcd: input frames advanced per outStep outputs
    uint64_t outStep;         // output rate / gcd: the exact phases
    uint32_t phases;          // rows in the table: outStep, or kMostPhases when outStep is more
    bool interpolate;         // between rows, when phases < outStep
    int taps;                 // per row
    int half;                 // taps / 2: outputs lie between tap half - 1 and tap half
    std::vector<float> table; // (phases + 1) rows of taps

    std::vector<std::vector<float>> history; // per channel: input from absolute frame `base` on
    int64_t base;                            // absolute input frame of history[c][0] (starts negative)
    uint64_t inputFrames = 0;                // input frames taken
    uint64_t produced = 0;                   // output frames given
};

} // namespace wmruntime
