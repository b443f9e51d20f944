// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg as the judge: every measurement works on decoded float samples.
#include "tests/support/ffmpeg/FfmpegJudge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace judge {

StreamInfo Probe(const std::string& file) {
    StreamInfo info;
    const std::string text =
        Capture("ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,channels"
                ":format=duration -of default=noprint_wrappers=1 " +
                Quote(file));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "codec_name") {
            info.codec = value;
        } else if (key == "codec_type" && value == "audio") {
            ++info.streams;
        } else if (key == "sample_rate") {
            info.sampleRate = std::atoi(value.c_str());
        } else if (key == "channels") {
            info.channels = std::atoi(value.c_str());
        } else if (key == "duration") {
            info.duration = std::atof(value.c_str());
        }
    }
    return info;
}

namespace {

std::vector<float> Samples(const std::string& raw) {
    std::vector<float> samples(raw.size() / sizeof(float));
    if (!samples.empty()) {
        std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    }
    return samples;
}

} // namespace

std::vector<float> Decode(const std::string& file) {
    return Samples(Capture("ffmpeg -v error -i " + Quote(file) + " -f f32le -acodec pcm_f32le -"));
}

std::vector<float> DecodeFromPipe(const std::string& command) {
    return Samples(Capture(command + " | ffmpeg -v error -i - -f f32le -acodec pcm_f32le -"));
}

namespace {

double Correlation(const std::vector<float>& a, const std::vector<float>& b, int channels, int lag) {
    const long long frames = static_cast<long long>(std::min(a.size(), b.size()) / size_t(channels));
    double sum = 0;
    for (long long i = 0; i < frames; ++i) {
        const long long j = i + lag;
        if (j < 0 || j >= frames) {
            continue;
        }
        sum += double(a[size_t(i * channels)]) * b[size_t(j * channels)];
    }
    return sum;
}

} // namespace

int BestLag(const std::vector<float>& reference, const std::vector<float>& decoded, int channels,
            int maxLag) {
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const double value = Correlation(reference, decoded, channels, lag);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    return best;
}

double SnrDb(const std::vector<float>& reference, const std::vector<float>& decoded, int channels,
             size_t skipFrames) {
    const size_t frames = std::min(reference.size(), decoded.size()) / size_t(channels);
    double signal = 0, noise = 0;
    for (size_t i = skipFrames * channels; i + skipFrames * channels < frames * channels; ++i) {
        signal += double(reference[i]) * reference[i];
        const double error = double(reference[i]) - decoded[i];
        noise += error * error;
    }
    return 10 * std::log10(signal / (noise > 0 ? noise : 1e-30));
}

double DominantFrequency(const std::vector<float>& samples, int channels, int rate, double low, double high) {
    const size_t frames = std::min<size_t>(samples.size() / size_t(channels), size_t(rate));
    double bestFrequency = low, bestPower = -1;
    for (double frequency = low; frequency <= high; frequency += 1) {
        // Goertzel: the power of one frequency over one second of audio.
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double s0 = samples[i * size_t(channels)] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            bestFrequency = frequency;
        }
    }
    return bestFrequency;
}

double LevelDb(const std::vector<float>& samples, int channels, int channel) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels)) {
        sum += double(samples[i]) * samples[i];
        ++count;
    }
    return 10 * std::log10(sum / (count ? count : 1));
}

std::string ProbeTags(const std::string& file) {
    const std::string text = judge::Capture(
        "ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 " + judge::Quote(file));
    std::string tags;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("TAG:", 0) == 0) {
            tags += line.substr(4) + "\n";
        }
    }
    return tags;
}


} // namespace judge
