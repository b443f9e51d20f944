// SPDX-License-Identifier: LGPL-2.1-or-later
// Measures of a decoded file for bench/quality-vs-peers.sh, on raw interleaved 32-bit float samples
// (what `ffmpeg -f f32le` writes):
//
//   audio_measures bandwidth FILE RATE CHANNELS
//       bandwidth_hz=F: the highest frequency whose mean power over the file lies within 60 dB of the
//       loudest frequency's, so a codec's low-pass shows as where its spectrum ends.
//   audio_measures pre-echo REFERENCE TEST RATE CHANNELS
//       pre_echo_db=E excess_db=X attacks=N lag=L: the coding error in the 3 to 23 ms before the reference's
//       sharp attacks, in dB of full scale (mean square; a full-scale sine is -3 dB), and how far it lies above
//       the error over the whole file (an encoder that shapes its noise under the music has more error overall
//       but no more before attacks), with TEST aligned to REFERENCE by cross-correlation first (L samples).
//       "pre_echo_db=none excess_db=none" when REFERENCE has no attack.
//   audio_measures attacks FILE RATE CHANNELS
//       attacks=N per_minute=M: how many sharp attacks the pre-echo measure finds, to choose a drum clip.
//
// Exit status 0 on success, 1 on a bad file, 2 on bad usage.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Spectrum: 2048-point Hann-windowed frames, their powers averaged; smoothed over 5 bins (about 100 Hz).
constexpr int kFftSize = 2048;
constexpr int kSmoothingBins = 5;
constexpr double kBandwidthRange_dB = 60;

// Attacks: 128-sample slots (2.9 ms at 44.1 kHz) of the first difference of the channels' mean; an attack
// is a slot 13 dB above every slot of the 23 ms before it, louder than -40 dB of full scale, at least
// 100 ms after the attack before.
constexpr int kSlot = 128;
constexpr int kHistorySlots = 8;
constexpr double kAttackRatio = 20;
constexpr double kAttackFloor = 1e-4;
constexpr double kAttackSpacing_s = 0.100;
// The stretch before an attack whose coding error is pre-echo: it ends 3 ms before the attack's slot (a
// margin for the slot's resolution and the brief pre-masking) and starts 20 ms earlier.
constexpr double kPreEchoEnd_s = 0.003;
constexpr double kPreEchoLength_s = 0.020;

// Alignment: lags up to this many samples either way, over a second of the file.
constexpr int kMaxLag = 4096;

struct Audio {
    int rate = 0;
    int channels = 0;
    std::vector<float> mono; // the channels' mean
    std::vector<std::vector<float>> perChannel;
};

bool Load(const char* path, int rate, int channels, Audio* audio) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "audio_measures: cannot open %s\n", path);
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / (sizeof(float) * channels);
    if (frames == 0 || bytes.size() % (sizeof(float) * channels) != 0) {
        std::fprintf(stderr, "audio_measures: %s is not whole frames of %d float channels\n", path, channels);
        return false;
    }
    audio->rate = rate;
    audio->channels = channels;
    audio->mono.assign(frames, 0.0f);
    audio->perChannel.assign(channels, std::vector<float>(frames));
    const float* samples = reinterpret_cast<const float*>(bytes.data());
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            audio->perChannel[c][i] = samples[i * channels + c];
            sum += samples[i * channels + c];
        }
        audio->mono[i] = static_cast<float>(sum / channels);
    }
    return true;
}

void Fft(std::vector<std::complex<double>>* data) {
    std::vector<std::complex<double>>& a = *data;
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * kPi / length);
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = a[start + k];
                const std::complex<double> odd = a[start + k + length / 2] * w;
                a[start + k] = even + odd;
                a[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

double Bandwidth(const Audio& audio) {
    std::vector<double> power(kFftSize / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(kFftSize);
    for (const std::vector<float>& channel : audio.perChannel) {
        for (size_t start = 0; start + kFftSize <= channel.size(); start += kFftSize) {
            for (int i = 0; i < kFftSize; ++i)
                frame[i] = channel[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / kFftSize));
            Fft(&frame);
            for (int k = 0; k <= kFftSize / 2; ++k)
                power[k] += std::norm(frame[k]);
        }
    }
    std::vector<double> smooth(power.size(), 0.0);
    for (size_t k = 0; k < power.size(); ++k) {
        const size_t first = k >= kSmoothingBins / 2 ? k - kSmoothingBins / 2 : 0;
        const size_t end = std::min(power.size(), k + kSmoothingBins / 2 + 1);
        for (size_t j = first; j < end; ++j)
            smooth[k] += power[j] / (end - first);
    }
    const double loudest = *std::max_element(smooth.begin(), smooth.end());
    if (loudest <= 0)
        return 0;
    const double floor = loudest * std::pow(10.0, -kBandwidthRange_dB / 10);
    for (size_t k = smooth.size(); k-- > 0;) {
        if (smooth[k] > floor)
            return static_cast<double>(k) * audio.rate / kFftSize;
    }
    return 0;
}

std::vector<size_t> Attacks(const Audio& audio) {
    const std::vector<float>& x = audio.mono;
    std::vector<double> energy;
    for (size_t start = 1; start + kSlot <= x.size(); start += kSlot) {
        double sum = 0;
        for (size_t n = start; n < start + kSlot; ++n) {
            const double d = static_cast<double>(x[n]) - x[n - 1];
            sum += d * d;
        }
        energy.push_back(sum);
    }
    std::vector<size_t> attacks;
    const size_t spacing = static_cast<size_t>(kAttackSpacing_s * audio.rate);
    for (size_t s = kHistorySlots; s < energy.size(); ++s) {
        const double before = *std::max_element(energy.begin() + (s - kHistorySlots), energy.begin() + s);
        const size_t at = 1 + s * kSlot;
        if (energy[s] > kAttackRatio * before && energy[s] > kAttackFloor * kSlot &&
            (attacks.empty() || at - attacks.back() >= spacing))
            attacks.push_back(at);
    }
    return attacks;
}

// The lag of TEST behind REFERENCE (test[n + lag] matches reference[n]), by cross-correlation over a second
// from `around` on.
long Lag(const Audio& reference, const Audio& test, size_t around) {
    const size_t length = std::min<size_t>(reference.rate, reference.mono.size());
    const size_t first = std::min(around, reference.mono.size() - length);
    double best = -1;
    long bestLag = 0;
    for (long lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double sum = 0;
        for (size_t n = first; n < first + length; ++n) {
            const long m = static_cast<long>(n) + lag;
            if (m >= 0 && m < static_cast<long>(test.mono.size()))
                sum += static_cast<double>(reference.mono[n]) * test.mono[m];
        }
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

int Usage() {
    std::fprintf(stderr, "usage: audio_measures bandwidth FILE RATE CHANNELS\n"
                         "       audio_measures pre-echo REFERENCE TEST RATE CHANNELS\n"
                         "       audio_measures attacks FILE RATE CHANNELS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const bool twoFiles = command == "pre-echo";
    if ((command != "bandwidth" && command != "pre-echo" && command != "attacks") || argc != (twoFiles ? 6 : 5))
        return Usage();
    const int rate = std::atoi(argv[twoFiles ? 4 : 3]);
    const int channels = std::atoi(argv[twoFiles ? 5 : 4]);
    if (rate <= 0 || channels <= 0)
        return Usage();
    Audio first;
    if (!Load(argv[2], rate, channels, &first))
        return 1;

    if (command == "bandwidth") {
        std::printf("bandwidth_hz=%.0f\n", Bandwidth(first));
        return 0;
    }
    const std::vector<size_t> attacks = Attacks(first);
    if (command == "attacks") {
        std::printf("attacks=%zu per_minute=%.1f\n", attacks.size(),
                    attacks.size() * 60.0 * rate / first.mono.size());
        return 0;
    }

    Audio test;
    if (!Load(argv[3], rate, channels, &test))
        return 1;
    const size_t around = attacks.empty() ? 0 : attacks.front() - std::min<size_t>(attacks.front(), rate / 2);
    const long lag = Lag(first, test, around);
    const size_t end = static_cast<size_t>(kPreEchoEnd_s * rate);
    const size_t length = static_cast<size_t>(kPreEchoLength_s * rate);
    double error = 0;
    size_t counted = 0;
    size_t samples = 0;
    for (size_t at : attacks) {
        if (at < end + length)
            continue;
        ++counted;
        for (size_t n = at - end - length; n < at - end; ++n) {
            const long m = static_cast<long>(n) + lag;
            for (int c = 0; c < channels; ++c) {
                const double t = m >= 0 && m < static_cast<long>(test.mono.size()) ? test.perChannel[c][m] : 0.0;
                const double d = t - first.perChannel[c][n];
                error += d * d;
            }
            samples += channels;
        }
    }
    if (counted == 0) {
        std::printf("pre_echo_db=none excess_db=none attacks=0 lag=%ld\n", lag);
        return 0;
    }
    double overall = 0;
    for (size_t n = 0; n < first.mono.size(); ++n) {
        const long m = static_cast<long>(n) + lag;
        for (int c = 0; c < channels; ++c) {
            const double t = m >= 0 && m < static_cast<long>(test.mono.size()) ? test.perChannel[c][m] : 0.0;
            const double d = t - first.perChannel[c][n];
            overall += d * d;
        }
    }
    const double before_dB = 10 * std::log10(error / samples + 1e-30);
    const double overall_dB = 10 * std::log10(overall / (first.mono.size() * channels) + 1e-30);
    std::printf("pre_echo_db=%.1f excess_db=%.1f attacks=%zu lag=%ld\n", before_dB, before_dB - overall_dB, counted, lag);
    return 0;
}
