// SPDX-License-Identifier: LGPL-2.1-or-later
// Attacks are found as a jump of the high-passed energy from one shortest-block-long stretch of samples (a
// slot) to the next: a slot much louder than every slot of the stretch before it, and loud enough to matter.
// The slot of the attack and the one before it become shortest blocks (the block before an attack has its
// window reach into the attack's slot, so it must be short too); the rest of the frame is split into the
// longest blocks the layout allows that keep clear of them.
//
// A frame also looks at the first slot of the next frame: an attack there makes this frame's last slot
// short, exactly as the next frame, seeing the same samples, expects.
#include "TransientDetector.h"

#include <algorithm>
#include <cassert>

namespace wmruntime::wma {
namespace {

// How much louder (in energy) than the loudest slot of the stretch before it a slot must be to be an attack:
// 6 dB, above the slot-to-slot wobble of steady noise and vibrato, below a drum's or a plucked note's onset.
// Tuned with PEAQ on music at 64 to 128 kb/s: 9 dB graded 0.05 lower, 12 dB 0.1 lower, 3 dB the same.
constexpr double kAttackRatio = 4.0;
// The stretch before an attack that it must stand out from, in seconds: about the span of pre-masking.
constexpr double kHistorySeconds = 0.010;
// Onsets quieter than this mean square of the high-passed signal (-60 dB of full scale) leave pre-echo
// under the threshold in quiet at any sensible playback level.
constexpr double kAttackFloor = 1e-6;

// Energy of the first difference of samples [first, first + length): a high-pass of 6 dB per octave, so the
// broadband click of an onset counts and a loud steady bass does not drown it.
double HighPassedEnergy(const float* samples, int first, int length) {
    double energy = 0;
    for (int n = first; n < first + length; ++n) {
        const double difference = static_cast<double>(samples[n]) - samples[n - 1];
        energy += difference * difference;
    }
    return energy;
}

// Splits [first, first + length) slots into aligned power-of-two blocks, halving while a short slot lies
// inside; appends the blocks' lengths in samples.
void Tile(const std::vector<bool>& mustBeShort, int first, int length, int slotLength, std::vector<int>* blocks) {
    const bool containsShort =
        std::any_of(mustBeShort.begin() + first, mustBeShort.begin() + first + length, [](bool v) { return v; });
    if (length == 1 || !containsShort) {
        blocks->push_back(length * slotLength);
        return;
    }
    Tile(mustBeShort, first, length / 2, slotLength, blocks);
    Tile(mustBeShort, first + length / 2, length / 2, slotLength, blocks);
}

} // namespace

TransientDetector::TransientDetector(int sampleRate, int frameLength, int minBlockLength)
    : sampleRate(sampleRate), frameLength(frameLength), minBlockLength(minBlockLength) {
    assert(minBlockLength > 0 && frameLength % minBlockLength == 0 && "the shortest block divides the frame");
}

std::vector<int> TransientDetector::Blocks(const float* const* samples, int channels) const {
    const int slots = frameLength / minBlockLength;
    if (slots <= 1)
        return {frameLength};

    // History slots lie in the frame before; one sample more than them is needed for the difference.
    const int historySlots =
        std::clamp(static_cast<int>(kHistorySeconds * sampleRate / minBlockLength + 0.5), 1, slots - 1);
    // Slot s (from -historySlots to slots, the last being the next frame's first) is at index s + historySlots.
    std::vector<double> energy(historySlots + slots + 1);
    std::vector<bool> mustBeShort(slots, false);
    const double floor = kAttackFloor * minBlockLength;
    for (int c = 0; c < channels; ++c) {
        for (int s = -historySlots; s <= slots; ++s)
            energy[s + historySlots] = HighPassedEnergy(samples[c], s * minBlockLength, minBlockLength);
        for (int s = 0; s <= slots; ++s) {
            const double slotEnergy = energy[s + historySlots];
            const double loudestBefore =
                *std::max_element(energy.begin() + s, energy.begin() + s + historySlots);
            if (slotEnergy <= floor || slotEnergy <= kAttackRatio * loudestBefore)
                continue;
            if (s < slots)
                mustBeShort[s] = true;
            if (s > 0)
                mustBeShort[s - 1] = true;
        }
    }

    std::vector<int> blocks;
    Tile(mustBeShort, 0, slots, minBlockLength, &blocks);
    return blocks;
}

} // namespace wmruntime::wma
