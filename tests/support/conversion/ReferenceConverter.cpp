// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/conversion/ReferenceConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "conversion/InterpolationKernel.h"

ReferenceConverter::ReferenceConverter(WORD channels, WORD inBits, DWORD inRate, WORD outBits, DWORD outRate)
    : channels(channels), inBits(inBits), outBits(outBits),
      step(static_cast<float>(1.0 / (static_cast<double>(outRate) / inRate))), resample(inRate != outRate) {}

std::vector<BYTE> ReferenceConverter::Process(const BYTE* source, DWORD length) {
    const DWORD inFrame = channels * inBits / 8;
    DWORD frames = length / inFrame;
    std::vector<BYTE> out;
    while (frames > 0) {
        // Blocks hold 256 frames until fewer than 512 remain, which then go as one: 1000 frames
        // become 256, 256 and 488.
        const DWORD block = frames < 512 ? frames : 256;
        std::vector<double> working = history;
        for (DWORD i = 0; i < block * channels; ++i) {
            working.push_back(ToDouble(source + i * inBits / 8));
        }
        source += block * inFrame;
        frames -= block;
        if (!resample) {
            for (double x : working) {
                Store(x, out);
            }
            continue;
        }
        const size_t total = working.size() / channels;
        double next = 0;
        std::vector<std::vector<double>> outputs(channels);
        for (WORD c = 0; c < channels; ++c) {
            // The taps read frames l down to l - 7, so index 7 is the first with all eight.
            const double h0 = position + 7;
            double h = h0;
            for (size_t i = 0; std::floor(h) < total; h = h0 + static_cast<double>(++i) * step) {
                const size_t l = static_cast<size_t>(std::floor(h));
                // At h = 9.25, l is 9, u and k are 128 and f is 0.
                const double u = (h - l) * 512;
                const int k = static_cast<int>(u);
                const double f = u - k;
                double sum = 0;
                for (int t = 0; t < 8; ++t) {
                    const float* K = InterpolationKernel + 512 * t + k;
                    const double coefficient = K[0] + (K[1] - K[0]) * f;
                    sum += coefficient * working[(l - t) * channels + c];
                }
                outputs[c].push_back(static_cast<float>(sum));
            }
            next = h;
        }
        for (size_t i = 0; i < outputs[0].size(); ++i) {
            for (WORD c = 0; c < channels; ++c) {
                Store(outputs[c][i], out);
            }
        }
        const double keepFrom = std::min<double>(std::floor(next) - 7, total);
        // If next lies beyond the block, position keeps the whole frames still to skip: with total
        // 8 and next 19, keepFrom is 8 and position 4, so the next block starts at index 11.
        position = next - 7 - keepFrom;
        history.assign(working.begin() + static_cast<size_t>(keepFrom) * channels, working.end());
    }
    return out;
}

double ReferenceConverter::ToDouble(const BYTE* b) const {
    if (inBits == 8) {
        return (b[0] - 128) / 128.0;
    }
    if (inBits == 16) {
        return static_cast<int16_t>(b[0] | (b[1] << 8)) / 32768.0;
    }
    const int s = b[0] | (b[1] << 8) | (b[2] << 16);
    // Bit 23 is the sign: 0xFFFFFF gives -1 / 8388608.
    return (s >= 0x800000 ? s - 0x1000000 : s) / 8388608.0;
}

void ReferenceConverter::Store(double x, std::vector<BYTE>& out) const {
    if (outBits == 8) {
        out.push_back(static_cast<BYTE>(std::clamp(std::trunc(x * 128), -128.0, 127.0) + 128));
        return;
    }
    if (outBits == 16) {
        const int v = static_cast<int>(std::clamp(std::trunc(x * 32768), -32768.0, 32767.0));
        out.push_back(static_cast<BYTE>(v & 0xFF));
        out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
        return;
    }
    const double v = std::min(std::trunc(std::clamp(x, -1.0, 1.0) * 2147483648.0), 2147483647.0);
    // Floor acts as an arithmetic shift: v = -1 gives -1, not 0.
    const int s = static_cast<int>(std::floor(v / 256)); // bits 8 to 31
    for (int b = 0; b < 3; ++b) {
        out.push_back(static_cast<BYTE>((s >> (8 * b)) & 0xFF));
    }
}
