// SPDX-License-Identifier: LGPL-2.1-or-later
// The WMA encoder's forward MDCT beside libavutil's (av_tx) at every block length the format uses, measured in
// the same run: libavutil with the vector code it picks for this processor, and with its plain C code alone,
// the one that a build for every target would share. Prints the median time per transform of each, their
// ratios (ours / theirs), and how far apart the outputs are, so that the ratio is between the same transforms.
//
//   transform_peers [ROUNDS]
//
// ROUNDS defaults to 15; each round times every transform for a few milliseconds, one after the other, so a
// busy machine slows all of them alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "wmruntime/wma/Mdct.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace {

// A libavutil forward MDCT of one length, with the processor features it was set up under.
class AvTx {
public:
    AvTx(int coefficients, bool vectorCode) {
        av_force_cpu_flags(vectorCode ? -1 : 0);
        const float scale = 1.0f;
        if (av_tx_init(&context, &function, AV_TX_FLOAT_MDCT, 0, coefficients, &scale, 0) < 0) {
            std::fprintf(stderr, "transform_peers: av_tx_init refused an MDCT of %d\n", coefficients);
            std::exit(1);
        }
        av_force_cpu_flags(-1);
    }
    ~AvTx() { av_tx_uninit(&context); }
    AvTx(const AvTx&) = delete;
    AvTx& operator=(const AvTx&) = delete;
    void Forward(float* input, float* output) { function(context, output, input, sizeof(float)); }

private:
    AVTXContext* context = nullptr;
    av_tx_fn function = nullptr;
};

// Memory aligned as libavutil's vector code wants it.
struct AlignedFloats {
    explicit AlignedFloats(size_t count) : data(static_cast<float*>(av_malloc(count * sizeof(float)))), count(count) {
        if (!data) {
            std::fprintf(stderr, "transform_peers: out of memory\n");
            std::exit(1);
        }
    }
    ~AlignedFloats() { av_free(data); }
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    float* data;
    size_t count;
};

double SecondsPerCall(const std::function<void()>& call, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        call();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The root-mean-square difference of two outputs over the first's.
double RelativeDifference(const float* ours, const float* theirs, int count) {
    double difference = 0;
    double energy = 0;
    for (int k = 0; k < count; ++k) {
        difference += (static_cast<double>(ours[k]) - theirs[k]) * (static_cast<double>(ours[k]) - theirs[k]);
        energy += static_cast<double>(ours[k]) * ours[k];
    }
    return std::sqrt(difference / energy);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: transform_peers [ROUNDS]\n");
        return 2;
    }
    std::printf("forward MDCT, float, median of %d rounds (ratios: ours / libavutil's)\n", rounds);
    std::printf("%6s %10s %10s %10s %8s %8s %12s\n", "N", "ours ns", "avtx ns", "avtx C ns", "ratio", "ratio C",
                "difference");
    // From the shortest block of the lowest rates' frames to the longest frame.
    for (int n = 64; n <= 2048; n *= 2) {
        AlignedFloats input(2 * static_cast<size_t>(n));
        AlignedFloats ours(static_cast<size_t>(n));
        AlignedFloats theirs(static_cast<size_t>(n));
        uint32_t state = 1;
        for (size_t i = 0; i < input.count; ++i) {
            state = state * 1664525u + 1013904223u;
            input.data[i] = static_cast<float>((state >> 8) / 16777216.0 - 0.5);
        }
        const wmruntime::wma::Mdct mdct(n);
        std::vector<float> scratch;
        AvTx vector(n, true);
        AvTx plain(n, false);
        // libavutil may work in its input, so each call gets a fresh copy, ours too, to cost the same.
        AlignedFloats work(input.count);
        auto fresh = [&] { std::copy(input.data, input.data + input.count, work.data); };
        const std::function<void()> calls[3] = {
            [&] { fresh(); mdct.Forward(work.data, ours.data, &scratch); },
            [&] { fresh(); vector.Forward(work.data, theirs.data); },
            [&] { fresh(); plain.Forward(work.data, theirs.data); },
        };
        const int callsPerRound = std::max(50, 2000000 / (n * 8));
        std::vector<double> times[3];
        for (int round = 0; round < rounds; ++round) {
            for (int peer = 0; peer < 3; ++peer) {
                times[peer].push_back(SecondsPerCall(calls[peer], callsPerRound));
            }
        }
        calls[0]();
        calls[2]();
        const double difference = RelativeDifference(ours.data, theirs.data, n);
        const double median[3] = {Median(times[0]), Median(times[1]), Median(times[2])};
        std::printf("%6d %10.0f %10.0f %10.0f %8.2f %8.2f %12.2e\n", n, median[0] * 1e9, median[1] * 1e9,
                    median[2] * 1e9, median[0] / median[1], median[0] / median[2], difference);
    }
    return 0;
}
