// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg as judge, and the measures of decoded audio.
#include "tests/wmruntime/FfmpegPlanarJudge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using shell::Capture;

std::map<std::string, std::string> Probe(const std::string& path) {
    const std::string text =
        Capture("ffprobe -v error -show_format -show_streams -of default=noprint_wrappers=0 " +
                shell::Quote(path));
    std::map<std::string, std::string> entries;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    int streams = 0;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            section = ++streams == 1 ? "" : "ignored.";
            continue;
        }
        if (line == "[FORMAT]") {
            section = "format.";
            continue;
        }
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '[' || equals == std::string::npos || section == "ignored.") {
            continue;
        }
        entries[section + line.substr(0, equals)] = line.substr(equals + 1);
    }
    entries["streams"] = std::to_string(streams);
    return entries;
}

Planar Decode(const std::string& path, int channels, std::string* errors) {
    const std::string errorFile = path + ".errors";
    const std::string raw = Capture("ffmpeg -nostdin -v error -i " + shell::Quote(path) +
                                    " -f f32le -acodec pcm_f32le - 2>" + shell::Quote(errorFile));
    std::ifstream errorText(errorFile);
    std::stringstream collected;
    collected << errorText.rdbuf();
    *errors = collected.str();
    std::remove(errorFile.c_str());
    const size_t samples = raw.size() / (sizeof(float) * channels);
    Planar audio(channels, std::vector<float>(samples));
    const float* interleaved = reinterpret_cast<const float*>(raw.data());
    for (size_t i = 0; i < samples; ++i) {
        for (int channel = 0; channel < channels; ++channel) {
            audio[channel][i] = interleaved[i * channels + channel];
        }
    }
    return audio;
}

int FindLag(const Planar& reference, const Planar& decoded, int maxLag) {
    // A second of signal from past the start, where both are well inside the audio.
    const std::vector<float>& a = reference[0];
    const std::vector<float>& b = decoded[0];
    const long begin = std::min<long>(static_cast<long>(a.size()) / 4, 8192);
    const long length = std::min<long>(16384, static_cast<long>(a.size()) - begin - maxLag);
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (long n = begin; n < begin + length; ++n) {
            const long m = n + lag;
            if (m >= 0 && m < static_cast<long>(b.size())) {
                score += static_cast<double>(a[n]) * b[m];
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double Snr(const Planar& reference, const Planar& decoded, int lag, size_t begin, size_t end) {
    double signal = 0;
    double noise = 0;
    for (size_t channel = 0; channel < reference.size(); ++channel) {
        for (size_t n = begin; n < end; ++n) {
            const long m = static_cast<long>(n) + lag;
            const double x = reference[channel][n];
            const double y =
                m >= 0 && m < static_cast<long>(decoded[channel].size()) ? decoded[channel][m] : 0.0;
            signal += x * x;
            noise += (x - y) * (x - y);
        }
    }
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

double ScaledSnr(const Planar& reference, const Planar& decoded, size_t begin, size_t end) {
    Planar scaled = decoded;
    for (size_t channel = 0; channel < reference.size(); ++channel) {
        double cross = 0;
        double power = 0;
        for (size_t n = begin; n < end && n < decoded[channel].size(); ++n) {
            cross += static_cast<double>(reference[channel][n]) * decoded[channel][n];
            power += static_cast<double>(decoded[channel][n]) * decoded[channel][n];
        }
        const double gain = power > 0 ? cross / power : 0;
        for (float& sample : scaled[channel]) {
            sample = static_cast<float>(sample * gain);
        }
    }
    return Snr(reference, scaled, 0, begin, end);
}
