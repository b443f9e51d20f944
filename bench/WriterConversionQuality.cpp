// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer's rate conversion (PcmConverter) beside libswresample's default, which it replaced, and the
// filter's own RateConverter, measured in one run on the same tones: passband ripple (the spread, in dB, of
// the gain of tones from 20 Hz to 90% of the lower rate's Nyquist frequency) and alias rejection (how far
// below the tone, in dB, the worst alias or image lies that a tone leaves in the output: tones from 10%
// above the output's Nyquist frequency up to the input's when down-sampling; when up-sampling, tones up to
// 90% of the input's Nyquist frequency, whose images above it fold back into the output's band), and the
// same for tones in the filters' transition band (5% beyond the edge), which no short filter rejects well.
// Each tone is 2 s at -6 dBFS of 24-bit mono; its last second of output is measured through a
// Blackman-Harris window, so that every tone and alias falls on a bin.
// Ripple: the lower the better; rejection: the higher the better ("nan" where no tone fits).
//   writer_conversion_quality
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "conversion/RateConverter.h"
#include "wmruntime/PcmConverter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLevel = 0.5; // -6 dBFS

// One converter: mono float samples at one rate to the other.
using Convert = std::function<std::vector<float>(const std::vector<float>&, int inRate, int outRate)>;

std::vector<float> Swresample(const std::vector<float>& input, int inRate, int outRate) {
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext* context = nullptr;
    swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, outRate, &mono, AV_SAMPLE_FMT_FLT, inRate, 0,
                        nullptr);
    swr_init(context);
    std::vector<float> output(
        static_cast<size_t>(swr_get_out_samples(context, static_cast<int>(input.size()))));
    const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(input.data())};
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(output.data())};
    const int got =
        swr_convert(context, out, static_cast<int>(output.size()), in, static_cast<int>(input.size()));
    output.resize(static_cast<size_t>(std::max(got, 0)));
    swr_free(&context);
    return output;
}

int32_t To24(float sample) {
    const double scaled = std::lrint(static_cast<double>(sample) * 8388608.0);
    return static_cast<int32_t>(std::max(-8388608.0, std::min(8388607.0, scaled)));
}

std::vector<float> Rate(const std::vector<float>& input, int inRate, int outRate) {
    WAVEFORMATEX source{};
    source.wFormatTag = WAVE_FORMAT_PCM;
    source.nChannels = 1;
    source.wBitsPerSample = 24;
    source.nBlockAlign = 3;
    source.nSamplesPerSec = static_cast<DWORD>(inRate);
    source.nAvgBytesPerSec = source.nSamplesPerSec * 3;
    WAVEFORMATEX target = source;
    target.nSamplesPerSec = static_cast<DWORD>(outRate);
    target.nAvgBytesPerSec = target.nSamplesPerSec * 3;
    auto converter = std::make_unique<RateConverter>();
    converter->Init(&source, &target);
    std::vector<BYTE> bytes(input.size() * 3);
    for (size_t i = 0; i < input.size(); ++i) {
        const int32_t v = To24(input[i]);
        bytes[3 * i] = static_cast<BYTE>(v);
        bytes[3 * i + 1] = static_cast<BYTE>(v >> 8);
        bytes[3 * i + 2] = static_cast<BYTE>(v >> 16);
    }
    std::vector<BYTE> out(converter->EstimateOutputSize(static_cast<DWORD>(bytes.size())));
    DWORD produced = 0, consumed = 0;
    converter->Process(bytes.data(), static_cast<DWORD>(bytes.size()), out.data(), &produced, &consumed);
    std::vector<float> output(produced / 3);
    for (size_t i = 0; i < output.size(); ++i) {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(out[3 * i]) << 8 |
                                               static_cast<uint32_t>(out[3 * i + 1]) << 16 |
                                               static_cast<uint32_t>(out[3 * i + 2]) << 24) >>
                          8;
        output[i] = static_cast<float>(v / 8388608.0);
    }
    return output;
}

std::vector<float> Tone(double frequency, int rate) {
    std::vector<float> samples(static_cast<size_t>(2 * rate));
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<float>(kLevel * std::sin(2 * kPi * frequency * n / rate));
    }
    return samples;
}

// The level in dB relative to full scale of `frequency` in the last `rate` samples of `samples`.
double LevelAt(const std::vector<float>& samples, int rate, double frequency) {
    const size_t length = static_cast<size_t>(rate);
    if (samples.size() < length) {
        return NAN;
    }
    const float* x = samples.data() + samples.size() - length;
    double re = 0, im = 0, windowSum = 0;
    for (size_t n = 0; n < length; ++n) {
        const double t = 2 * kPi * n / length;
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        const double phase = 2 * kPi * frequency * n / rate;
        re += w * x[n] * std::cos(phase);
        im -= w * x[n] * std::sin(phase);
        windowSum += w;
    }
    return 20 * std::log10(2 * std::hypot(re, im) / windowSum + 1e-30);
}

std::vector<float> Writer(const std::vector<float>& input, int inRate, int outRate) {
    wmruntime::PcmFormat format{};
    format.sampleRate = static_cast<DWORD>(inRate);
    format.channels = 1;
    format.bitsPerSample = 32;
    format.isFloat = true;
    format.blockAlign = 4;
    std::unique_ptr<wmruntime::PcmConverter> converter;
    if (FAILED(wmruntime::PcmConverter::Create(format, static_cast<DWORD>(outRate), 1, &converter))) {
        std::fprintf(stderr, "the writer's converter refuses %d Hz to %d Hz\n", inRate, outRate);
        std::exit(1);
    }
    wmruntime::PlanarAudio converted, rest;
    converter->Convert(reinterpret_cast<const BYTE*>(input.data()), input.size(), &converted);
    converter->Drain(&rest);
    converted[0].insert(converted[0].end(), rest[0].begin(), rest[0].end());
    return converted[0];
}

struct Figures {
    double ripple;     // dB, max - min gain over the passband
    double rejection;  // dB below the tone, the worst alias of tones 10% or more beyond the band's edge
    double transition; // the same for tones 5% beyond it, in the filters' transition band
};

Figures Measure(const Convert& convert, int inRate, int outRate) {
    const double lowerNyquist = std::min(inRate, outRate) / 2.0;
    const double tone = 20 * std::log10(kLevel);
    double lowest = 1e9, highest = -1e9;
    for (double f = 20; f <= 0.9 * lowerNyquist; f = f < 1000 ? f * 2 : f + 1000) {
        const double gain = LevelAt(convert(Tone(f, inRate), inRate, outRate), outRate, f) - tone;
        lowest = std::min(lowest, gain);
        highest = std::max(highest, gain);
    }
    double worst = -1e9, worstNear = -1e9;
    const auto alias = [&](double f, double at, bool near) {
        double& into = near ? worstNear : worst;
        into = std::max(into, LevelAt(convert(Tone(f, inRate), inRate, outRate), outRate, at) - tone);
    };
    if (outRate < inRate) {
        // A tone above the output's Nyquist frequency lands at outRate - f (folded again when below 0).
        for (double share : {1.05, 1.1, 1.25, 1.5, 1.75, 2.0, 3.0}) {
            const double f = std::round(share * outRate / 2);
            if (f < 0.98 * inRate / 2) {
                alias(f,
                      std::fabs(std::fmod(f + outRate / 2.0, static_cast<double>(outRate)) - outRate / 2.0),
                      share < 1.1);
            }
        }
    } else {
        // The image of a tone at f lies at inRate - f, inside the output's band or folded into it.
        for (double share : {0.5, 0.7, 0.8, 0.9, 0.95}) {
            const double f = std::round(share * inRate / 2);
            const double image = inRate - f;
            alias(f, image < outRate / 2.0 ? image : outRate - image, share > 0.9);
        }
    }
    // No tone fits between the two Nyquist frequencies when the rates are close: nothing to measure there.
    return {highest - lowest, worst > -1e9 ? -worst : NAN, worstNear > -1e9 ? -worstNear : NAN};
}

struct Peer {
    const char* name;
    Convert convert;
};

} // namespace

int main() {
    const Peer peers[] = {{"writer (PcmConverter)", Writer},
                          {"libswresample default", Swresample},
                          {"filter's RateConverter", Rate}};
    const int pairs[][2] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {22050, 44100},
                            {44100, 32000}, {8000, 44100},  {44100, 22050}, {192000, 48000}};
    std::printf("%-13s %-24s %10s %13s %14s\n", "rates", "converter", "ripple dB", "rejection dB",
                "transition dB");
    for (const auto& pair : pairs) {
        for (const Peer& peer : peers) {
            const Figures figures = Measure(peer.convert, pair[0], pair[1]);
            const std::string rates = std::to_string(pair[0]) + ">" + std::to_string(pair[1]);
            std::printf("%-13s %-24s %10.4f %13.1f %14.1f\n", rates.c_str(), peer.name, figures.ripple,
                        figures.rejection, figures.transition);
        }
    }
    return 0;
}
