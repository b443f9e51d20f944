// SPDX-License-Identifier: LGPL-2.1-or-later
// The resampling loop that every instruction set shares, written once over a lane policy, and the scalar
// policy. Included by each kernel file inside its anonymous namespace, after the headers it needs
// (<cmath>, <type_traits>, conversion/PhaseMajorKernel.h) and with LANE_TARGET defined as that file's
// target attribute: every instantiation stays the file's own, so a function compiled for AVX2 can never
// stand in for the SSE2 one at link time.
//
// A lane policy (ScalarLanes, or VectorLanes over an instruction set's operations) provides:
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

// The lane policy of an instruction set's double vectors, written once over their operations `Ops`:
// kWidth doubles a vector, the Narrower policy, and Vector, Load, Store, Broadcast, Add, Mul, Zero and
// StoreFloats (the vector rounded to kWidth floats).
template <class Ops> struct VectorLanes {
    static constexpr DWORD kWidth = Ops::kWidth;
    using Narrower = typename Ops::Narrower;
    using Vector = typename Ops::Vector;

    static LANE_TARGET void Coefficients(const KernelPhase& phase, double f, double* c) {
        const Vector fraction = Ops::Broadcast(f);
        for (int m = 0; m < kKernelTaps; m += kWidth) {
            const Vector slope = Ops::Mul(Ops::Load(phase.slope + m), fraction);
            Ops::Store(c + m, Ops::Add(Ops::Load(phase.value + m), slope));
        }
    }
    static LANE_TARGET void Products(const double* c, const double* frame, double* p) {
        for (int m = 0; m < kKernelTaps; m += kWidth) {
            Ops::Store(p + m, Ops::Mul(Ops::Load(c + m), Ops::Load(frame + m)));
        }
    }
    template <int N>
    static LANE_TARGET void Sum(const double (*c)[kKernelTaps], const double* const* oldest, DWORD channel,
                                DWORD channels, float* out) {
        Vector sum[N];
#pragma GCC unroll 4
        for (int b = 0; b < N; ++b) {
            sum[b] = Ops::Zero();
        }
#pragma GCC unroll 8
        for (int m = kKernelTaps - 1; m >= 0; --m) {
#pragma GCC unroll 4
            for (int b = 0; b < N; ++b) {
                const Vector samples = Ops::Load(oldest[b] + m * channels + channel);
                sum[b] = Ops::Add(sum[b], Ops::Mul(Ops::Broadcast(c[b][m]), samples));
            }
        }
#pragma GCC unroll 4
        for (int b = 0; b < N; ++b) {
            Ops::StoreFloats(out + b * channels + channel, sum[b]);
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

// N outputs, their coefficients c[b] and their oldest frames oldest[b], on every channel.
template <class Lanes, int N>
LANE_TARGET void SumBatch(const double (*c)[kKernelTaps], const double* const* oldest, DWORD channels,
                          float* out) {
    if (channels == 1) {
        SumOneChannel<Lanes, N>(c, oldest, out);
    } else {
        SumChannels<Lanes, N>(c, oldest, 0, channels, out);
    }
}

// InterpolateChannel over all channels at once. The outputs go in runs: first every output's position,
// phase and coefficients, exactly as the reference computes them (the table reads of a run's outputs are
// independent, so their cache misses overlap), then the sums of the run on every channel, a batch at a time.
template <class Lanes>
LANE_TARGET DWORD InterpolateFrames(const double* x, DWORD frames, DWORD channels, double h0, float step,
                                    DWORD first, DWORD room, float* out, double* next) {
    constexpr DWORD kRun = 16;
    const KernelPhase* phases = PhaseMajorKernel();
    alignas(32) double c[kRun][kKernelTaps];
    const double* oldest[kRun];
    DWORD i = first;
    double h = h0 + static_cast<double>(first) * step;
    for (;;) {
        DWORD n = 0;
        // h is never negative, so floor(h) < frames exactly when h < frames, and floor(h) is then the
        // truncation: no rounding instruction needed.
        for (; n < kRun && h < frames && i + n - first < room; ++n) {
            const int newest = static_cast<int>(h); // below frames, so within int
            const double u = (h - newest) * kKernelPhases;
            const int k = static_cast<int>(u);
            const double f = u - k;
            Lanes::Coefficients(phases[k], f, c[n]);
            oldest[n] = x + static_cast<DWORD>(newest - (kKernelTaps - 1)) * channels;
            h = h0 + static_cast<double>(i + n + 1) * step;
        }
        float* target = out + (i - first) * channels;
        DWORD b = 0;
        for (; b + kBatch <= n; b += kBatch) {
            SumBatch<Lanes, kBatch>(c + b, oldest + b, channels, target + b * channels);
        }
        for (; b < n; ++b) {
            SumBatch<Lanes, 1>(c + b, oldest + b, channels, target + b * channels);
        }
        i += n;
        if (n < kRun) {
            break;
        }
    }
    *next = h;
    return i - first;
}

LANE_TARGET void WidenFloats(const float* source, double* target, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        target[i] = source[i];
    }
}
