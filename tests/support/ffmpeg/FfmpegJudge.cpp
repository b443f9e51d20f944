// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg as the judge: every measurement works on decoded float samples.
#include "tests/support/ffmpeg/FfmpegJudge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace judge {

// Runs ffprobe and ffmpeg through the shell runner, turns their output into a map of entries or
// vectors of floats, and computes on those. Probe and ProbeTags both pick from the map that
// ProbeEntries builds; the decoding functions share one path from raw bytes to floats, and
// Deinterleave makes them planar. A lag found by FindLag goes into Snr with the same sign. No
// state is kept between calls. The exit status of a command is not asked for, so one that prints
// nothing shows up as empty data.
std::map<std::string, std::string> ProbeEntries(const std::string& file) {
    const std::string text =
        Capture("ffprobe -v error -show_format -show_streams -of default=noprint_wrappers=0 " + Quote(file));
    using Entries = std::map<std::string, std::string>;
    std::vector<Entries> streams;
    Entries format;
    Entries* section = nullptr;
    std::istringstream lines(text);
    std::string line;
    // An entry is split at its first equals sign, so "TAG:title=a=b" gives the key "TAG:title" and
    // the value "a=b".
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            // Growing the vector may move its elements, so the pointer is taken anew from each
            // added stream and the old one is dropped.
            section = &streams.emplace_back();
        } else if (line == "[FORMAT]") {
            section = &format;
        } else if (line.empty() || line[0] == '[') {
            // A closing or unknown bracketed line ends the section; entries after it are skipped
            // until the next known header.
            section = nullptr;
        } else if (const size_t equals = line.find('='); section && equals != std::string::npos) {
            (*section)[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    const auto isAudio = [](Entries& stream) { return stream["codec_type"] == "audio"; };
    const auto audio = std::find_if(streams.begin(), streams.end(), isAudio);
    // Without an audio stream the first stream stands in, and without streams an empty map;
    // "audio_streams" is then 0.
    Entries entries = audio != streams.end() ? *audio : streams.empty() ? Entries() : streams.front();
    // The prefix keeps container entries such as "duration" from overwriting the stream's own.
    for (const auto& [key, value] : format) {
        entries["format." + key] = value;
    }
    entries["streams"] = std::to_string(streams.size());
    entries["audio_streams"] = std::to_string(std::count_if(streams.begin(), streams.end(), isAudio));
    return entries;
}

// Indexing the map yields an empty string for a missing entry, which atoi and atof turn into 0, so
// an unreadable file gives an empty codec and zeros.
StreamInfo Probe(const std::string& file) {
    std::map<std::string, std::string> entries = ProbeEntries(file);
    StreamInfo info;
    info.codec = entries["codec_name"];
    info.sampleRate = std::atoi(entries["sample_rate"].c_str());
    info.channels = std::atoi(entries["channels"].c_str());
    info.duration = std::atof(entries["format.duration"].c_str());
    info.streams = std::atoi(entries["audio_streams"].c_str());
    return info;
}

std::string ProbeTags(const std::string& file) {
    std::string tags;
    for (const auto& [key, value] : ProbeEntries(file)) {
        // A match at position 0 is a prefix test, and 11 is the prefix's length. The lines come
        // out sorted by key, because the map is.
        if (key.rfind("format.TAG:", 0) == 0) {
            tags += key.substr(11) + "=" + value + "\n";
        }
    }
    return tags;
}

namespace {

// Bytes that do not fill a float at the end are dropped: 10 bytes give 2 samples. The copy takes
// the bytes as they are, so the host must be little-endian like f32le.
std::vector<float> Samples(const std::string& raw) {
    std::vector<float> samples(raw.size() / sizeof(float));
    if (!samples.empty()) {
        std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    }
    return samples;
}

// The leading space lets this follow a file name directly; the final dash sends the samples to
// standard output.
const char kToFloat[] = " -f f32le -acodec pcm_f32le -";

} // namespace

std::vector<float> Decode(const std::string& file) {
    return Samples(Capture("ffmpeg -nostdin -v error -i " + Quote(file) + kToFloat));
}

// The error output goes to a file next to the input, so that directory must be writable. The
// channel count must be the file's own, since ffmpeg is not told to convert, and errors must not
// be null.
Planar Decode(const std::string& file, int channels, std::string* errors) {
    const std::string errorFile = file + ".errors";
    const std::vector<float> samples =
        Samples(Capture("ffmpeg -nostdin -v error -i " + Quote(file) + kToFloat + " 2>" + Quote(errorFile)));
    std::ifstream errorText(errorFile);
    std::stringstream collected;
    // With an empty error file this insertion sets the stream's fail bit, but str() still returns
    // the empty text.
    collected << errorText.rdbuf();
    *errors = collected.str();
    std::remove(errorFile.c_str());
    return Deinterleave(samples, channels);
}

// The command is inserted as shell text, so the caller quotes any file names in it.
std::vector<float> DecodeFromPipe(const std::string& command) {
    return Samples(Capture(command + " | ffmpeg -v error -i -" + kToFloat));
}

Planar Deinterleave(const std::vector<float>& samples, int channels) {
    // An incomplete last frame is dropped: 7 samples of 2 channels give 3 frames. The channel
    // count must not be 0.
    const size_t frames = samples.size() / size_t(channels);
    Planar audio(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        for (size_t channel = 0; channel < size_t(channels); ++channel) {
            audio[channel][i] = samples[i * size_t(channels) + channel];
        }
    }
    return audio;
}

// Scores each lag by the sum of products of the overlapping samples and keeps the highest. If
// decoded starts with 100 extra samples, the result is 100. On a tie the smallest lag wins, so an
// empty decoded channel gives -maxLag.
int FindLag(const Planar& reference, const Planar& decoded, int maxLag, LagSearch search) {
    const std::vector<float>& a = reference[0];
    const std::vector<float>& b = decoded[0];
    const long size = static_cast<long>(a.size());
    // The window: up to 16384 samples from a quarter in (at most 8192), well inside the audio.
    const long begin = search == LagSearch::Window ? std::min<long>(size / 4, 8192) : 0;
    // In window mode 44100 samples give [8192, 24576), and 10000 give [2500, 10000).
    const long end = search == LagSearch::Window ? std::min<long>(begin + 16384, size) : size;
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (long n = begin; n < end; ++n) {
            const long m = n + lag;
            if (m >= 0 && m < static_cast<long>(b.size())) {
                score += static_cast<double>(a[size_t(n)]) * b[size_t(m)];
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
            // Signed arithmetic lets a negative lag point before the start. Positions outside
            // decoded count as silence, so a missing tail adds its full energy to the noise; end
            // must not exceed the reference's length.
            const long m = static_cast<long>(n) + lag;
            const double x = reference[channel][n];
            const double y =
                m >= 0 && m < static_cast<long>(decoded[channel].size()) ? decoded[channel][size_t(m)] : 0.0;
            signal += x * x;
            noise += (x - y) * (x - y);
        }
    }
    // The floor keeps identical signals from dividing by zero; a silent reference gives minus
    // infinity.
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

double Snr(const Planar& reference, const Planar& decoded) {
    return Snr(reference, decoded, 0, 0, std::min(reference[0].size(), decoded[0].size()));
}

// The gain is the least-squares fit, the sum of x*y over the sum of y*y. Decoded at half level
// gives 0.5 / 0.25 = 2. Each channel has its own gain, which may be negative, so neither a balance
// difference nor an inverted channel lowers the result.
double ScaledSnr(const Planar& reference, const Planar& decoded, size_t begin, size_t end) {
    Planar scaled = decoded;
    for (size_t channel = 0; channel < reference.size(); ++channel) {
        double cross = 0;
        double power = 0;
        for (size_t n = begin; n < end && n < decoded[channel].size(); ++n) {
            cross += static_cast<double>(reference[channel][n]) * decoded[channel][n];
            power += static_cast<double>(decoded[channel][n]) * decoded[channel][n];
        }
        // A silent decoded channel gets gain 0 instead of 0 / 0.
        const double gain = power > 0 ? cross / power : 0;
        for (float& sample : scaled[channel]) {
            sample = static_cast<float>(sample * gain);
        }
    }
    return Snr(reference, scaled, 0, begin, end);
}

double DominantFrequency(const std::vector<float>& samples, int channels, int rate, double low, double high) {
    const size_t frames = std::min<size_t>(samples.size() / size_t(channels), size_t(rate));
    // Starting below zero lets the first frequency win even on silence, where the result is low.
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
        // The squared magnitude follows from the last two states alone, without complex
        // arithmetic.
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            bestFrequency = frequency;
        }
    }
    return bestFrequency;
}

size_t WmaFrameLength(int sampleRate) {
    return sampleRate <= 16000 ? 512 : sampleRate <= 22050 ? 1024 : 2048;
}

double LevelDb(const std::vector<float>& samples, int channels, int channel) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels)) {
        sum += double(samples[i]) * samples[i];
        ++count;
    }
    // Ten times the logarithm of the mean square equals twenty times that of the RMS, so no root
    // is needed. A full-scale sine gives about -3 dB; no samples give minus infinity.
    return 10 * std::log10(sum / (count ? count : 1));
}

} // namespace judge
