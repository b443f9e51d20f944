// SPDX-License-Identifier: LGPL-2.1-or-later
// The rate loop's search: the finest gain offset at which a packet fits, where a coarser offset never needs
// more bits than a finer one. Each look at an offset costs a count of the whole packet, so the search starts
// where one count says the packet will fit, widens its steps from there until it has the offset between a
// look that does not fit and one that does, then halves that gap: some three looks where halving the whole
// range takes eight or more. Where it starts changes how long it takes, not what it finds. It depends on the
// packet alone, so a packet codes the same wherever the stream is cut into segments.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "wmruntime/wma/DeterministicMath.h"

namespace wmruntime::wma {

// Where to start from the bits a packet takes at one offset: a packet's bits fall by about 8 % for each dB
// of coarser gain (music at 64 to 128 kb/s, from 16 dB below to 8 dB above the chosen offset).
inline int StartingOffset(int offset, int64_t bitsThere, int64_t budget, int finest, int coarsest) {
    const double kFallPerDecibel = 0.082; // natural logarithm of the bits per dB
    const double change = Log2(static_cast<double>(bitsThere) / static_cast<double>(budget)) * 0.69314718055994530942 / kFallPerDecibel;
    const double estimate = std::floor(offset + change + 0.5);
    return static_cast<int>(std::clamp(estimate, static_cast<double>(finest), static_cast<double>(coarsest)));
}

// fits(offset) says whether the packet fits at an offset, for finest <= offset <= coarsest; start lies in
// between. Returns the finest offset that fits, or coarsest + 1 where none does.
template <typename Fits>
int FinestFittingOffset(int finest, int coarsest, int start, const Fits& fits) {
    int fitting = coarsest + 1; // the finest offset known to fit (past the range: none yet)
    int failing = finest - 1;   // the coarsest offset known not to fit (before the range: none yet)
    if (fits(start)) {
        fitting = start;
        for (int step = 1; fitting > finest && failing < finest; step *= 2) {
            const int look = fitting - step < finest ? finest : fitting - step;
            (fits(look) ? fitting : failing) = look;
        }
    } else {
        failing = start;
        for (int step = 1; failing < coarsest && fitting > coarsest; step *= 2) {
            const int look = failing + step > coarsest ? coarsest : failing + step;
            (fits(look) ? fitting : failing) = look;
        }
    }
    // Here fitting is the finest offset, failing the coarsest, or the gap between them is to be halved.
    while (fitting - failing > 1) {
        const int middle = failing + (fitting - failing) / 2;
        (fits(middle) ? fitting : failing) = middle;
    }
    return fitting;
}

// One offset for a whole packet is the finest at which all its frames fit; a step finer takes some 8 % more
// bits, so up to that much of the packet is left unspent. Those bits go to frames coded one step finer, the
// cheapest first, so that as many frames as they pay for gain a dB (at 64 to 128 kb/s PEAQ grades that 0.08
// to 0.13 higher). extraBits[f]: what frame f takes more one step finer; spare: the packet's bits left at its
// offset. Returns which frames to code finer; of two that cost the same, the earlier, so the choice depends
// on the packet alone.
inline std::vector<bool> FramesToRefine(const std::vector<int64_t>& extraBits, int64_t spare) {
    std::vector<size_t> order(extraBits.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return extraBits[a] < extraBits[b]; });
    std::vector<bool> finer(extraBits.size(), false);
    for (size_t f : order) {
        if (extraBits[f] <= spare) {
            spare -= extraBits[f];
            finer[f] = true;
        }
    }
    return finer;
}

} // namespace wmruntime::wma
