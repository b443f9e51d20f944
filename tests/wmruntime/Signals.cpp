// SPDX-License-Identifier: LGPL-2.1-or-later
// Test signals and their PCM bytes.
#include "tests/wmruntime/Signals.h"

#include <cmath>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;

// Pink noise by Paul Kellet's filter over white noise from a fixed linear congruential generator.
std::vector<float> PinkNoise(size_t samples, uint32_t seed, double amplitude) {
    std::vector<float> noise(samples);
    uint32_t state = seed;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (size_t i = 0; i < samples; ++i) {
        state = state * 1664525u + 1013904223u;
        const double white = (state >> 8) / double(1 << 24) * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        noise[i] = static_cast<float>(pink * 0.11 * amplitude);
    }
    return noise;
}

} // namespace

Planar Tones(uint32_t sampleRate, int channels, double seconds, const std::vector<double>& frequencies,
             double amplitude) {
    // Rounded: a length given as samples / rate comes back as that many samples.
    const size_t samples = static_cast<size_t>(std::llround(seconds * sampleRate));
    Planar audio(channels, std::vector<float>(samples));
    for (int channel = 0; channel < channels; ++channel) {
        for (size_t i = 0; i < samples; ++i) {
            double value = 0;
            for (size_t k = 0; k < frequencies.size(); ++k) {
                value +=
                    amplitude * std::sin(2 * kPi * frequencies[k] * i / sampleRate + 0.7 * channel * (k + 1));
            }
            audio[channel][i] = static_cast<float>(value);
        }
    }
    return audio;
}

Planar TonesAndPinkNoise(uint32_t sampleRate, int channels, double seconds) {
    Planar audio = Tones(sampleRate, channels, seconds, {440.0, 1234.0}, 0.25);
    for (int channel = 0; channel < channels; ++channel) {
        const std::vector<float> noise = PinkNoise(audio[channel].size(), 12345u + 977u * channel, 0.1);
        for (size_t i = 0; i < noise.size(); ++i) {
            audio[channel][i] += noise[i];
        }
    }
    return audio;
}

std::vector<uint8_t> ToPcm(const Planar& audio, int bits, bool isFloat) {
    const size_t channels = audio.size();
    const size_t samples = channels ? audio[0].size() : 0;
    const size_t bytes = static_cast<size_t>(bits / 8);
    std::vector<uint8_t> pcm(samples * channels * bytes);
    uint8_t* out = pcm.data();
    for (size_t i = 0; i < samples; ++i) {
        for (size_t channel = 0; channel < channels; ++channel) {
            const double value = std::fmax(-1.0, std::fmin(1.0, audio[channel][i]));
            if (isFloat) {
                const float sample = static_cast<float>(value);
                std::memcpy(out, &sample, 4);
            } else if (bits == 8) {
                out[0] = static_cast<uint8_t>(std::lrint(value * 127.0) + 128);
            } else {
                const double scale = std::ldexp(1.0, bits - 1) - 1.0;
                const int64_t sample = std::llrint(value * scale);
                for (size_t b = 0; b < bytes; ++b) {
                    out[b] = static_cast<uint8_t>(static_cast<uint64_t>(sample) >> (8 * b));
                }
            }
            out += bytes;
        }
    }
    return pcm;
}
