// SPDX-License-Identifier: LGPL-2.1-or-later
// Throughput of the rate converter and of the FormatConverter's two rate paths (rate and width alone, and
// followed by the stereo-to-mono step), in output frames per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "conversion/FormatConverter.h"
#include "conversion/RateConverter.h"
#include "tests/support/PcmFormat.h"

namespace {

constexpr DWORD kFrames = 4096; // input frames per call, about the size of a DirectShow audio buffer

// Stereo 16-bit: a tone on the left, its octave on the right.
std::vector<BYTE> Tone() {
    std::vector<BYTE> bytes;
    for (DWORD n = 0; n < kFrames; ++n) {
        for (double frequency : {0.02, 0.04}) {
            const auto s = static_cast<int16_t>(16000 * std::sin(2 * 3.14159265358979 * frequency * n));
            bytes.push_back(static_cast<BYTE>(s & 0xFF));
            bytes.push_back(static_cast<BYTE>((s >> 8) & 0xFF));
        }
    }
    return bytes;
}

void RateConverter44100To48000Stereo16(benchmark::State& state) {
    const WAVEFORMATEX source = PcmFormat(2, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(2, 16, 48000);
    static RateConverter converter; // large working areas: kept off the stack
    converter.Reset();
    converter.Init(&source, &target);
    const std::vector<BYTE> input = Tone();
    std::vector<BYTE> output(converter.EstimateOutputSize(static_cast<DWORD>(input.size())));
    double frames = 0;
    for (auto _ : state) {
        DWORD produced = 0, consumed = 0;
        converter.Process(input.data(), static_cast<DWORD>(input.size()), output.data(), &produced,
                          &consumed);
        benchmark::DoNotOptimize(output.data());
        frames += produced / 4;
    }
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(RateConverter44100To48000Stereo16);

// FormatConverter from stereo 16-bit 44100 Hz to the given target.
void FormatConverterPath(benchmark::State& state, WORD channels, DWORD outFrameBytes) {
    const WAVEFORMATEX source = PcmFormat(2, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(channels, 16, 48000);
    static FormatConverter converter;
    converter.Reset();
    converter.Init(&source, &target);
    const std::vector<BYTE> input = Tone();
    const DWORD bound = converter.EstimateOutputSize(static_cast<DWORD>(input.size()));
    std::vector<BYTE> output(bound);
    double frames = 0;
    for (auto _ : state) {
        DWORD count = bound;
        converter.Convert(input.data(), static_cast<DWORD>(input.size()), output.data(), &count);
        benchmark::DoNotOptimize(output.data());
        frames += count / outFrameBytes;
    }
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void FormatConverterRateAndWidth(benchmark::State& state) {
    FormatConverterPath(state, 2, 4);
}
BENCHMARK(FormatConverterRateAndWidth);

void FormatConverterRateThenStereoToMono(benchmark::State& state) {
    FormatConverterPath(state, 1, 2);
}
BENCHMARK(FormatConverterRateThenStereoToMono);

} // namespace

BENCHMARK_MAIN();
