// SPDX-License-Identifier: LGPL-2.1-or-later
// Packet planning for the encoder's rate modes.
#include "wmruntime/wma/RateMode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "wmruntime/wma/FirstPacket.h"
#include "wmruntime/wma/StreamLayout.h"

namespace wmruntime::wma {

namespace {

// The aim at some qualities, in between by straight lines: measured on music so that each quality format
// comes to about the rate it is offered for (quality 10 near 48 kb/s at 44100 Hz stereo, 25 near 64, 50 near
// 96, 75 near 128, 90 near 192, 98 near 256); the rate about halves for every 6 dB more noise. The gain
// offset is counted from the steps the masking model and the exponents choose, so these move with them.
struct Aim {
    int quality;
    double noiseToMask; // dB
};
const Aim kAims[] = {{1, -2}, {10, -5.5}, {25, -8}, {50, -10}, {75, -13}, {90, -16.5}, {98, -19.5}, {100, -21}};

bool SameLayout(const StreamLayout& a, const StreamLayout& b) {
    if (a.valid != b.valid || a.blockSizeCount != b.blockSizeCount || a.byteOffsetBits != b.byteOffsetBits ||
        a.noiseCoding != b.noiseCoding || a.runLevelTable != b.runLevelTable) {
        return false;
    }
    for (size_t i = 0; i < a.blockSizes.size(); ++i) {
        if (a.blockSizes[i].highBandStart != b.blockSizes[i].highBandStart) {
            return false;
        }
    }
    return true;
}

} // namespace

int QualityNoiseToMask(int quality) {
    quality = std::clamp(quality, 1, 100);
    const Aim* above = std::begin(kAims) + 1;
    while (above->quality < quality) {
        ++above;
    }
    const Aim& below = above[-1];
    const double share = static_cast<double>(quality - below.quality) / (above->quality - below.quality);
    const double aim = below.noiseToMask + share * (above->noiseToMask - below.noiseToMask);
    return static_cast<int>(aim < 0 ? aim - 0.5 : aim + 0.5);
}

std::vector<int> PlanPackets(const std::vector<int64_t>& frameBits, int64_t startBits, int64_t packetBits,
                             int mostFrames, bool streamStart) {
    const int frames = static_cast<int>(frameBits.size());
    std::vector<int64_t> before(static_cast<size_t>(frames) + 1, 0); // bits of the frames before each
    for (int f = 0; f < frames; ++f) {
        before[static_cast<size_t>(f) + 1] = before[static_cast<size_t>(f)] + frameBits[static_cast<size_t>(f)];
    }
    // The first packet's sizes: at the stream's start those that stand alone, where any fits.
    const int firstMost = std::min(mostFrames, frames);
    bool anyStandsAlone = false;
    for (int size = 1; size <= firstMost; ++size) {
        anyStandsAlone = anyStandsAlone || FirstPacketStandsAlone(size);
    }
    auto firstAllowed = [&](int size) {
        if (!streamStart) {
            return true;
        }
        return anyStandsAlone ? FirstPacketStandsAlone(size) : size >= std::min(2, frames);
    };
    auto allowed = [&](int at, int to) {
        return to - at >= 1 && to - at <= mostFrames && (at > 0 || firstAllowed(to - at));
    };
    // The fewest packets: each takes as many frames as fit it at the aim, the first the nearest size it
    // may have, more rather than fewer.
    int count = 0;
    for (int first = 0; first < frames; ++count) {
        int size = 1;
        while (first + size < frames && size < mostFrames &&
               startBits + before[static_cast<size_t>(first + size) + 1] - before[static_cast<size_t>(first)] <=
                   packetBits) {
            ++size;
        }
        if (first == 0 && !firstAllowed(size)) {
            int nearest = size;
            while (nearest <= firstMost && !firstAllowed(nearest)) {
                ++nearest;
            }
            if (nearest > firstMost) {
                nearest = size;
                while (nearest > 1 && !firstAllowed(nearest)) {
                    --nearest;
                }
            }
            size = nearest;
        }
        first += size;
    }
    // Then, of the splits into that many packets, the one whose costs at the aim are most even (the least
    // sum of their squares): each packet is left about the same room, which its rate loop spends on finer
    // steps, so the noise stays even over the frames instead of one packet of few frames coded far finer
    // than the rest.
    const int64_t kNone = INT64_MAX;
    const size_t stride = static_cast<size_t>(frames) + 1;
    std::vector<int64_t> best(static_cast<size_t>(count + 1) * stride, kNone); // [packets][frames]
    std::vector<int> from(best.size(), 0);
    best[0] = 0;
    for (int k = 1; k <= count; ++k) {
        for (int to = 1; to <= frames; ++to) {
            for (int at = std::max(0, to - mostFrames); at < to; ++at) {
                const int64_t earlier = best[static_cast<size_t>(k - 1) * stride + static_cast<size_t>(at)];
                if (earlier == kNone || !allowed(at, to)) {
                    continue;
                }
                const int64_t cost = startBits + before[static_cast<size_t>(to)] - before[static_cast<size_t>(at)];
                const int64_t total = earlier + cost * cost;
                int64_t& slot = best[static_cast<size_t>(k) * stride + static_cast<size_t>(to)];
                if (total < slot) {
                    slot = total;
                    from[static_cast<size_t>(k) * stride + static_cast<size_t>(to)] = at;
                }
            }
        }
    }
    std::vector<int> packets(static_cast<size_t>(count));
    for (int k = count, to = frames; k > 0; --k) {
        const int at = from[static_cast<size_t>(k) * stride + static_cast<size_t>(to)];
        packets[static_cast<size_t>(k) - 1] = to - at;
        to = at;
    }
    return packets;
}

int64_t DeclarableBitRate(int sampleRate, int channels, uint16_t flags, int64_t layoutRate, int64_t realRate) {
    const StreamLayout wanted = StreamLayout::Make(sampleRate, channels, layoutRate, flags);
    auto same = [&](int64_t bytesPerSecond) {
        return SameLayout(StreamLayout::Make(sampleRate, channels, bytesPerSecond * 8, flags), wanted);
    };
    // The rates read alike form one run of byte rates around layoutRate's: the decoder's thresholds rise
    // with the rate. Its end towards realRate by bisection.
    int64_t inside = layoutRate / 8;
    int64_t outside = realRate / 8;
    if (same(outside)) {
        return outside * 8;
    }
    while (outside - inside > 1 || inside - outside > 1) {
        const int64_t middle = inside + (outside - inside) / 2;
        (same(middle) ? inside : outside) = middle;
    }
    return inside * 8;
}

} // namespace wmruntime::wma
