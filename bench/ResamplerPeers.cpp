// SPDX-License-Identifier: LGPL-2.1-or-later
// RateConverter beside the common resampling libraries, measured in one run: 60 s of 44.1 kHz stereo 16-bit
// noise to 48 kHz in blocks of 4096 frames, 16-bit in and out, at two levels: full-scale noise, which drives
// converters with a clipping path (libsoxr) into it, and noise at music level (-6 dBFS peaks), which is what
// they meet in use and the figure to quote. Prints, per level, each converter's output frames per CPU-second
// (the median of several rounds, the converters taking turns within each round so that a busy machine slows
// all of them alike) and its ratio to libsoxr's quick mode: the median of the rounds' ratios, and the ratio
// of the best rounds, since other work on the machine only ever slows a round down. SCRIVANE_SIMD=scalar
// measures RateConverter's portable form.
//   resampler_peers [ROUNDS]
#include <soxr.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/ConversionKernels.h"
#include "conversion/RateConverter.h"

namespace {

constexpr int kChannels = 2;
constexpr unsigned kInRate = 44100, kOutRate = 48000;
constexpr size_t kBlockFrames = 4096;
constexpr size_t kInputFrames = 60 * kInRate;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// White noise whose peaks are `scale` of full scale.
std::vector<int16_t> Noise(double scale) {
    std::vector<int16_t> samples(kInputFrames * kChannels);
    uint32_t state = 12345;
    for (int16_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int16_t>(state >> 16) * scale);
    }
    return samples;
}

struct Level {
    const char* name;
    double scale;
};

// One converter: converts a whole input block by block and returns the output frames.
using Run = std::function<size_t(const std::vector<int16_t>&)>;

struct Peer {
    std::string name;
    Run run;
};

WAVEFORMATEX Format(DWORD rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = kChannels * 2;
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

size_t RunRateConverter(const std::vector<int16_t>& input) {
    const WAVEFORMATEX source = Format(kInRate), target = Format(kOutRate);
    auto converter = std::make_unique<RateConverter>();
    converter->Init(&source, &target);
    const DWORD blockBytes = kBlockFrames * kChannels * 2;
    std::vector<BYTE> output(converter->EstimateOutputSize(blockBytes));
    const BYTE* bytes = reinterpret_cast<const BYTE*>(input.data());
    size_t frames = 0;
    for (size_t offset = 0; offset < input.size() * 2; offset += blockBytes) {
        const DWORD length = static_cast<DWORD>(std::min<size_t>(blockBytes, input.size() * 2 - offset));
        DWORD produced = 0, consumed = 0;
        converter->Process(bytes + offset, length, output.data(), &produced, &consumed);
        frames += produced / (kChannels * 2);
    }
    return frames;
}

Run Soxr(unsigned long recipe) {
    return [recipe](const std::vector<int16_t>& input) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        soxr_t soxr = soxr_create(kInRate, kOutRate, kChannels, &error, &io, &quality, &runtime);
        if (error) {
            std::fprintf(stderr, "soxr_create: %s\n", error);
            std::exit(1);
        }
        std::vector<int16_t> output(2 * kBlockFrames * kChannels);
        size_t frames = 0;
        for (size_t offset = 0; offset < kInputFrames; offset += kBlockFrames) {
            const size_t length = std::min(kBlockFrames, kInputFrames - offset);
            size_t done = 0, produced = 0;
            soxr_process(soxr, input.data() + offset * kChannels, length, &done, output.data(),
                         output.size() / kChannels, &produced);
            frames += produced;
        }
        soxr_delete(soxr);
        return frames;
    };
}

Run Speex(int quality) {
    return [quality](const std::vector<int16_t>& input) {
        int error = 0;
        SpeexResamplerState* speex = speex_resampler_init(kChannels, kInRate, kOutRate, quality, &error);
        std::vector<int16_t> output(2 * kBlockFrames * kChannels);
        size_t frames = 0;
        for (size_t offset = 0; offset < kInputFrames; offset += kBlockFrames) {
            spx_uint32_t length = static_cast<spx_uint32_t>(std::min(kBlockFrames, kInputFrames - offset));
            spx_uint32_t produced = static_cast<spx_uint32_t>(output.size() / kChannels);
            speex_resampler_process_interleaved_int(speex, input.data() + offset * kChannels, &length,
                                                    output.data(), &produced);
            frames += produced;
        }
        speex_resampler_destroy(speex);
        return frames;
    };
}

// libsamplerate works in floats: the 16-bit conversions each way are part of its cost.
Run SampleRate(int type) {
    return [type](const std::vector<int16_t>& input) {
        int error = 0;
        SRC_STATE* src = src_new(type, kChannels, &error);
        std::vector<float> in(kBlockFrames * kChannels), out(2 * kBlockFrames * kChannels);
        std::vector<int16_t> output(out.size());
        size_t frames = 0;
        for (size_t offset = 0; offset < kInputFrames; offset += kBlockFrames) {
            const size_t length = std::min(kBlockFrames, kInputFrames - offset);
            src_short_to_float_array(input.data() + offset * kChannels, in.data(),
                                     static_cast<int>(length * kChannels));
            SRC_DATA data{};
            data.data_in = in.data();
            data.data_out = out.data();
            data.input_frames = static_cast<long>(length);
            data.output_frames = static_cast<long>(out.size() / kChannels);
            data.src_ratio = static_cast<double>(kOutRate) / kInRate;
            src_process(src, &data);
            src_float_to_short_array(out.data(), output.data(),
                                     static_cast<int>(data.output_frames_gen * kChannels));
            frames += data.output_frames_gen;
        }
        src_delete(src);
        return frames;
    };
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<Peer> peers = {
        {"soxr quick", Soxr(SOXR_QQ)},
        {"soxr low", Soxr(SOXR_LQ)},
        {"soxr high", Soxr(SOXR_HQ)},
        {"speexdsp 0", Speex(0)},
        {"speexdsp 3", Speex(3)},
        {"samplerate linear", SampleRate(SRC_LINEAR)},
        {"samplerate sinc-fastest", SampleRate(SRC_SINC_FASTEST)},
        {std::string("RateConverter (") + ActiveKernels().name + ")", RunRateConverter},
    };
    const Level levels[] = {{"full-scale noise (0 dBFS)", 1.0}, {"music level (-6 dBFS)", 0.5}};
    for (const Level& level : levels) {
        const std::vector<int16_t> input = Noise(level.scale);
        std::vector<std::vector<double>> rates(peers.size()), ratios(peers.size());
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> rate(peers.size());
            for (size_t p = 0; p < peers.size(); ++p) {
                const double start = CpuSeconds();
                const size_t frames = peers[p].run(input);
                rate[p] = frames / (CpuSeconds() - start);
                rates[p].push_back(rate[p]);
            }
            for (size_t p = 0; p < peers.size(); ++p) {
                ratios[p].push_back(rate[p] / rate[0]);
            }
        }
        std::printf("%s%s\n", &level == levels ? "" : "\n", level.name);
        std::printf("%-28s %16s %16s %16s\n", "converter", "M frames/CPU-s", "ratio to quick",
                    "best to best");
        const double bestQuick = *std::max_element(rates[0].begin(), rates[0].end());
        for (size_t p = 0; p < peers.size(); ++p) {
            const double best = *std::max_element(rates[p].begin(), rates[p].end());
            std::printf("%-28s %16.1f %16.2f %16.2f\n", peers[p].name.c_str(), Median(rates[p]) / 1e6,
                        Median(ratios[p]), best / bestQuick);
        }
    }
    return 0;
}
