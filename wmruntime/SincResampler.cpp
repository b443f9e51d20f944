// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer's sample rate conversion.
#include "wmruntime/SincResampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>

namespace wmruntime {

namespace {

const double kPi = 3.14159265358979323846;
// The band edge as a share of the lower rate's Nyquist frequency: the transition band of 64 taps with this
// window is some 9.6% of the lower rate wide, centred here, so the passband reaches 90% of Nyquist.
const double kBandEdge = 0.996;
// Kaiser's beta for some 96 dB of stopband attenuation (0.1102 x (A - 8.7)).
const double kKaiserBeta = 9.6;
// Rows of the table at most: the table stays within a few MiB however wide the filter.
const size_t kMostTableFloats = size_t{1} << 21;

// sin(pi x) by reduction to [-1/2, 1/2] and its Taylor series, in basic arithmetic only: the same bits on
// every target, unlike a library's sine.
double SinPi(double x) {
    const double whole = std::floor(x + 0.5);
    const double y = kPi * (x - whole);
    const double y2 = y * y;
    double term = y;
    double sum = y;
    for (int k = 1; k <= 13; ++k) {
        term = term * -y2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum = sum + term;
    }
    return std::fmod(whole, 2.0) == 0 ? sum : -sum;
}

// The modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
    const double quarter = x * x / 4;
    double term = 1;
    double sum = 1;
    for (int k = 1; k < 64 && term > sum * 1e-21; ++k) {
        term = term * quarter / (static_cast<double>(k) * k);
        sum = sum + term;
    }
    return sum;
}

// The filter at a distance of d input frames: the windowed sinc whose cutoff is `cutoff` cycles per input
// frame, over a window of half-width `half` frames.
double Filter(double d, double cutoff, double half) {
    const double ratio = d / half;
    if (ratio <= -1 || ratio >= 1) {
        return 0;
    }
    const double x = 2 * cutoff * d;
    const double sinc = x == 0 ? 1 : SinPi(x) / (kPi * x);
    return 2 * cutoff * sinc * BesselI0(kKaiserBeta * std::sqrt(1 - ratio * ratio)) / BesselI0(kKaiserBeta);
}

} // namespace

SincResampler::SincResampler(uint32_t inRate, uint32_t outRate, size_t channels) : history(channels) {
    assert(inRate > 0 && outRate > 0 && inRate != outRate && channels > 0 && "rates that differ");
    const uint64_t divisor = std::gcd(uint64_t{inRate}, uint64_t{outRate});
    inStep = inRate / divisor;
    outStep = outRate / divisor;
    const double scale = std::min(1.0, static_cast<double>(outRate) / inRate);
    taps = static_cast<int>(std::ceil(kLowRateTaps / scale / kLanes)) * kLanes;
    half = taps / 2;
    const size_t mostPhases = std::max<size_t>(32, kMostTableFloats / static_cast<size_t>(taps));
    phases = static_cast<uint32_t>(std::min<uint64_t>(outStep, std::min<size_t>(kMostPhases, mostPhases)));
    interpolate = phases < outStep;

    // Row p is the output at p / phases of the way from input frame i to i + 1: its taps lie on frames
    // i - half + 1 .. i + half. Each row sums to 1, so a constant keeps its level.
    const double cutoff = 0.5 * kBandEdge * scale;
    table.resize(static_cast<size_t>(phases + 1) * taps);
    for (uint32_t p = 0; p <= phases; ++p) {
        float* row = table.data() + static_cast<size_t>(p) * taps;
        const double fraction = static_cast<double>(p) / phases;
        double sum = 0;
        std::vector<double> weights(static_cast<size_t>(taps));
        for (int j = 0; j < taps; ++j) {
            weights[j] = Filter(fraction + half - 1 - j, cutoff, half);
            sum = sum + weights[j];
        }
        for (int j = 0; j < taps; ++j) {
            row[j] = static_cast<float>(weights[j] / sum);
        }
    }
    // The first output's taps reach half - 1 frames before the input: silence.
    base = -(half - 1);
    for (std::vector<float>& plane : history) {
        plane.assign(static_cast<size_t>(half - 1), 0.0f);
    }
}

float SincResampler::Output(const float* samples, uint64_t phaseNumerator) const {
    const auto dot = [&](const float* row) {
        float lanes[kLanes] = {};
        for (int j = 0; j < taps; j += kLanes) {
            for (int lane = 0; lane < kLanes; ++lane) {
                lanes[lane] += row[j + lane] * samples[j + lane];
            }
        }
        float sum = 0;
        for (float lane : lanes) {
            sum += lane;
        }
        return sum;
    };
    if (!interpolate) {
        return dot(table.data() + static_cast<size_t>(phaseNumerator) * taps);
    }
    // Between two rows: phaseNumerator / outStep of a frame is row position phaseNumerator x phases /
    // outStep.
    const uint64_t scaled = phaseNumerator * phases;
    const size_t row = static_cast<size_t>(scaled / outStep);
    const float weight = static_cast<float>(scaled % outStep) / static_cast<float>(outStep);
    const float before = dot(table.data() + row * taps);
    const float after = dot(table.data() + (row + 1) * taps);
    return before + weight * (after - before);
}

void SincResampler::Produce(bool draining, std::vector<std::vector<float>>* out) {
    // Output k lies at input time k x inStep / outStep: frame k x inStep div outStep, phase the remainder.
    // It needs input frames up to that frame + half; when draining, everything before the input's end.
    const int64_t available = base + static_cast<int64_t>(history[0].size());
    uint64_t last = produced;
    for (;; ++last) {
        const uint64_t position = last * inStep;
        const int64_t frame = static_cast<int64_t>(position / outStep);
        if (draining ? position >= inputFrames * outStep : frame + half > available - 1) {
            break;
        }
    }
    out->resize(history.size());
    for (size_t channel = 0; channel < history.size(); ++channel) {
        std::vector<float>& output = (*out)[channel];
        const float* samples = history[channel].data();
        output.reserve(output.size() + static_cast<size_t>(last - produced));
        for (uint64_t k = produced; k < last; ++k) {
            const uint64_t position = k * inStep;
            const int64_t first = static_cast<int64_t>(position / outStep) - half + 1 - base;
            output.push_back(Output(samples + first, position % outStep));
        }
    }
    produced = last;
    // What no later output reaches goes.
    const int64_t keepFrom = static_cast<int64_t>(produced * inStep / outStep) - half + 1;
    if (keepFrom > base) {
        const size_t drop = static_cast<size_t>(keepFrom - base);
        for (std::vector<float>& plane : history) {
            plane.erase(plane.begin(),
                        plane.begin() + static_cast<std::ptrdiff_t>(std::min(drop, plane.size())));
        }
        base = keepFrom;
    }
}

void SincResampler::Process(const float* const* planes, size_t frames, std::vector<std::vector<float>>* out) {
    for (size_t channel = 0; channel < history.size(); ++channel) {
        history[channel].insert(history[channel].end(), planes[channel], planes[channel] + frames);
    }
    inputFrames += frames;
    Produce(false, out);
}

void SincResampler::Drain(std::vector<std::vector<float>>* out) {
    // Silence after the input's end completes the taps of its last outputs.
    for (std::vector<float>& plane : history) {
        plane.insert(plane.end(), static_cast<size_t>(half), 0.0f);
    }
    Produce(true, out);
}

} // namespace wmruntime
