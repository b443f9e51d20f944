// The resampling loop that every instruction set shares, written once over a lane policy, and the scalar
// policy. Included by each kernel file inside its anonymous namespace, after the headers it needs
// (<cmath>, <type_traits>, conversion/PhaseMajorKernel.h) and with LANE_TARGET defined as that file's
// target attribute: every instantiation stays the file's own, so a function compiled for AVX2 can never
// stand in for the SSE2 one at link time.
//
// A lane policy provides:
//   kWidth                      channels summed side by side
//   Narrower                    the policy for the channels left over, or void
//   Coefficients(phase, f, c)   c[m] = value[m] + slope[m] x f for the 8 taps
//   Products(c, frame, p)       p[m] = c[m] x frame[m] for 8 contiguous samples
//   Sum<N>(c, oldest, channel, channels, out)
//                               for N outputs b and kWidth channels from `channel`: the sum over m = 7
//                               down to 0 of c[b][m] x oldest[b][m x channels + channel + lane], from 0, in
//                               double precision, rounded to float into out[b x channels + channel + lane]
// The order m = 7 down to 0 is the reference's tap order t = 0 to 7, since entry m is tap 7 - m. A batch of
// outputs is summed together only so that their independent sums overlap in the processor.

constexpr int kBatch = 4; // outputs computed together while the block has them

struct ScalarLanes {
    static constexpr DWORD kWidth = 1;
    using Narrower = void;

    static LANE_TARGET void Coefficients(const KernelPhase& phase, double f, double* c) {
        for (int m = 0; m < kKernelTaps; ++m) {
            c[m] = phase.value[m] + phase.slope[m] * f;
        }
    }
    static LANE_TARGET void Products(const double* c, const double* frame, double* p) {
        for (int m = 0; m < kKernelTaps; ++m) {
            p[m] = c[m] * frame[m];
        }
    }
    template <int N>
    static LANE_TARGET void Sum(const double (*c)[kKernelTaps], const double* const* oldest, DWORD channel,
                                DWORD channels, float* out) {
        double sum[N] = {};
#pragma GCC unroll 8
        for (int m = kKernelTaps - 1; m >= 0; --m) {
#pragma GCC unroll 4
            for (int b = 0; b < N; ++b) {
                sum[b] += c[b][m] * oldest[b][m * channels + channel];
            }
        }
#pragma GCC unroll 4
        for (int b = 0; b < N; ++b) {
            out[b * channels + channel] = static_cast<float>(sum[b]);
        }
    }
};

// Channels from `channel` on, the widest policy first.
template <class Lanes, int N>
LANE_TARGET void SumChannels(const double (*c)[kKernelTaps], const double* const* oldest, DWORD channel,
                             DWORD channels, float* out) {
    for (; channel + Lanes::kWidth <= channels; channel += Lanes::kWidth) {
        Lanes::template Sum<N>(c, oldest, channel, channels, out);
    }
    if constexpr (!std::is_void_v<typename Lanes::Narrower>) {
        SumChannels<typename Lanes::Narrower, N>(c, oldest, channel, channels, out);
    }
}

// One channel: the products side by side, then each output's added one by one in the reference's order.
template <class Lanes, int N>
LANE_TARGET void SumOneChannel(const double (*c)[kKernelTaps], const double* const* oldest, float* out) {
    alignas(32) double products[N][kKernelTaps];
#pragma GCC unroll 4
    for (int b = 0; b < N; ++b) {
        Lanes::Products(c[b], oldest[b], products[b]);
    }
    double sum[N] = {};
#pragma GCC unroll 8
    for (int m = kKernelTaps - 1; m >= 0; --m) {
#pragma GCC unroll 4
        for (int b = 0; b < N; ++b) {
            sum[b] += products[b][m];
        }
    }
#pragma GCC unroll 4
    for (int b = 0; b < N; ++b) {
        out[b] = static_cast<float>(sum[b]);
    }
}

// N outputs at the source times h[b] (l[b] = floor(h[b]), every one under the block's frames): position,
// phase and coefficients exactly as the reference computes them, once per output for every channel.
template <class Lanes, int N>
LANE_TARGET void OutputBatch(const double* x, DWORD channels, const double* h, const double* l, float* out) {
    const KernelPhase* phases = PhaseMajorKernel();
    alignas(32) double c[N][kKernelTaps];
    const double* oldest[N];
#pragma GCC unroll 4
    for (int b = 0; b < N; ++b) {
        const double u = (h[b] - l[b]) * kKernelPhases;
        const int k = static_cast<int>(u);
        const double f = u - k;
        Lanes::Coefficients(phases[k], f, c[b]);
        oldest[b] = x + (static_cast<DWORD>(l[b]) - (kKernelTaps - 1)) * channels;
    }
    if (channels == 1) {
        SumOneChannel<Lanes, N>(c, oldest, out);
    } else {
        SumChannels<Lanes, N>(c, oldest, 0, channels, out);
    }
}

// InterpolateChannel over all channels at once, a batch of outputs at a time while the block and the room
// hold a whole batch, then one by one.
template <class Lanes>
LANE_TARGET DWORD InterpolateFrames(const double* x, DWORD frames, DWORD channels, double h0, float step,
                                    DWORD first, DWORD room, float* out, double* next) {
    DWORD i = first;
    double h[kBatch], l[kBatch];
    h[0] = h0 + static_cast<double>(first) * step;
    l[0] = std::floor(h[0]);
    while (l[0] < frames && i - first < room) {
        int n = 1;
        for (; n < kBatch && i + n - first < room; ++n) {
            h[n] = h0 + static_cast<double>(i + n) * step;
            l[n] = std::floor(h[n]);
            if (!(l[n] < frames)) {
                break;
            }
        }
        float* target = out + (i - first) * channels;
        if (n == kBatch) {
            OutputBatch<Lanes, kBatch>(x, channels, h, l, target);
        } else {
            OutputBatch<Lanes, 1>(x, channels, h, l, target);
            n = 1;
        }
        i += n;
        h[0] = h0 + static_cast<double>(i) * step;
        l[0] = std::floor(h[0]);
    }
    *next = h[0];
    return i - first;
}

LANE_TARGET void WidenFloats(const float* source, double* target, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        target[i] = source[i];
    }
}
