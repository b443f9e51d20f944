// SPDX-License-Identifier: LGPL-2.1-or-later
// The transient detector: shortest blocks at a click or a drum's attack (in either channel, at a frame's
// start or just past its end), one long block on steady sound and silence, and always a tiling of the frame
// by aligned power-of-two blocks.
#include "wmruntime/wma/TransientDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using wmruntime::wma::TransientDetector;

constexpr int kRate = 44100;
constexpr int kFrame = 2048;
constexpr int kShortest = 128;
constexpr double kPi = 3.14159265358979323846;

// Three frames of one channel (the one before, the frame, the one after); a signal is a function of the
// sample's position relative to the frame's start.
using Signal = std::function<double(int)>;

std::vector<float> Render(const Signal& signal, int frame) {
    std::vector<float> samples(3 * frame);
    for (int i = 0; i < 3 * frame; ++i)
        samples[i] = static_cast<float>(signal(i - frame));
    return samples;
}

std::vector<int> Blocks(const std::vector<Signal>& channels, int frame = kFrame, int shortest = kShortest) {
    std::vector<std::vector<float>> rendered;
    std::vector<const float*> pointers;
    for (const Signal& s : channels)
        rendered.push_back(Render(s, frame));
    for (const auto& r : rendered)
        pointers.push_back(r.data() + frame);
    return TransientDetector(kRate, frame, shortest).Blocks(pointers.data(), static_cast<int>(pointers.size()));
}

uint32_t Hash(int i) {
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
    x ^= x >> 15;
    return x * 2246822519u;
}
double Noise(int i) { return Hash(i) / 2147483648.0 - 1; }

const Signal kSilence = [](int) { return 0.0; };
const Signal kTone = [](int i) { return 0.5 * std::sin(2 * kPi * 440 * i / kRate); };
const Signal kSteadyNoise = [](int i) { return 0.3 * Noise(i); };
Signal Click(int at) {
    return [at](int i) { return i == at ? 0.8 : 0.0; };
}
// A drum hit at `at` over a quiet tone: noise and a 90 Hz thump, both decaying within some 100 ms.
Signal Drum(int at) {
    return [at](int i) {
        const double background = 0.02 * std::sin(2 * kPi * 220 * i / kRate);
        if (i < at)
            return background;
        const double t = static_cast<double>(i - at) / kRate;
        return background + std::exp(-t / 0.03) * (0.5 * Noise(i) + 0.4 * std::sin(2 * kPi * 90 * t));
    };
}

// The block that covers sample position `at` of the frame, and the one before it.
int BlockAt(const std::vector<int>& blocks, int at, int back = 0) {
    int start = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (at < start + blocks[b])
            return b >= static_cast<size_t>(back) ? blocks[b - back] : -1;
        start += blocks[b];
    }
    return -1;
}

void ExpectTiling(const std::vector<int>& blocks, int frame, int shortest) {
    int start = 0;
    for (int length : blocks) {
        EXPECT_GE(length, shortest);
        EXPECT_LE(length, frame);
        EXPECT_EQ(length & (length - 1), 0) << length << " is not a power of two";
        EXPECT_EQ(start % length, 0) << "a block of " << length << " starts at " << start;
        start += length;
    }
    EXPECT_EQ(start, frame);
}

TEST(TransientDetectorTest, SteadySoundAndSilenceGetOneLongBlock) {
    const std::vector<Signal> cases[] = {{kSilence}, {kTone}, {kSteadyNoise}, {kTone, kSteadyNoise}};
    for (const auto& channels : cases)
        EXPECT_EQ(Blocks(channels), std::vector<int>{kFrame});
}

TEST(TransientDetectorTest, AttacksGetShortestBlocksAroundThem) {
    struct Case {
        const char* name;
        std::vector<Signal> channels;
        int at; // the attack's position in the frame
    };
    const Case cases[] = {
        {"click", {Click(1000)}, 1000},
        {"drum", {Drum(700)}, 700},
        {"drum over a tone", {[](int i) { return kTone(i) * 0.2 + Drum(1500)(i); }}, 1500},
        {"drum in the second channel", {kTone, Drum(300)}, 300},
        {"drum at the frame's start", {Drum(0)}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<int> blocks = Blocks(c.channels);
        ExpectTiling(blocks, kFrame, kShortest);
        EXPECT_EQ(BlockAt(blocks, c.at), kShortest) << c.name;
        if (c.at >= kShortest) {
            EXPECT_EQ(BlockAt(blocks, c.at, 1), kShortest) << c.name << ": the block before the attack";
        }
        EXPECT_GT(blocks.size(), 2u) << c.name << ": longer blocks away from the attack";
        EXPECT_GT(*std::max_element(blocks.begin(), blocks.end()), kShortest) << c.name;
    }
}

TEST(TransientDetectorTest, AnAttackJustAfterTheFrameShortensItsEnd) {
    // The next frame, seeing the same samples, makes its first block short; this frame's last block reaches
    // into it, so it is short too.
    const std::vector<int> blocks = Blocks({Drum(kFrame + 10)});
    EXPECT_EQ(blocks.back(), kShortest);
    EXPECT_EQ(blocks.front(), kFrame / 2);
    const std::vector<int> late = Blocks({Drum(kFrame + kShortest + 10)});
    EXPECT_EQ(late, std::vector<int>{kFrame}) << "an attack in the next frame's second slot is that frame's";
}

TEST(TransientDetectorTest, BlocksAlwaysTileTheFrame) {
    struct Layout {
        int frame;
        int shortest;
    };
    const Layout layouts[] = {{2048, 128}, {2048, 256}, {1024, 64}, {512, 512}, {4096, 256}};
    for (const Layout& layout : layouts) {
        for (int trial = 0; trial < 40; ++trial) {
            // Up to three clicks and bursts of noise at pseudo-random places, over pseudo-random levels.
            const int a = static_cast<int>(Hash(trial) % layout.frame);
            const int b = static_cast<int>(Hash(trial + 1000) % (2 * layout.frame)) - layout.frame / 2;
            const double level = (Hash(trial + 2000) % 1000) / 1000.0;
            const Signal signal = [=](int i) {
                return (i == a ? 0.9 : 0.0) + (i >= b && i < b + 300 ? level * Noise(i) : 0.0) +
                       (trial % 3 == 0 ? 0.1 * Noise(i + 7) : 0.0);
            };
            ExpectTiling(Blocks({signal, kTone}, layout.frame, layout.shortest), layout.frame, layout.shortest);
        }
    }
}

} // namespace
