// SPDX-License-Identifier: LGPL-2.1-or-later
// Codes one channel's quantised coefficients of a block as (run of zeros, level) pairs with a run/level table,
// escaping the pairs the table has no code for, and says beforehand how many bits that takes. Const after
// construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wmruntime/wma/BitWriter.h"
#include "wmruntime/wma/Tables.h"

namespace wmruntime::wma {

// Calls visit(i) for each i < count (at most 64) where levels[i] is not zero, in order. Levels are mostly
// zeros or mostly not, by stretches, and a branch per level guesses wrong at every change: the nonzero ones
// are found all at once.
template <typename Visit>
void ForEachNonZero(const int* levels, int count, const Visit& visit) {
    uint64_t nonZero = 0;
    for (int i = 0; i < count; ++i) {
        nonZero |= static_cast<uint64_t>(levels[i] != 0) << i;
    }
    for (; nonZero != 0; nonZero &= nonZero - 1) {
        visit(__builtin_ctzll(nonZero));
    }
}

class RunLevelCoder {
public:
    // frameLengthBits: the width of an escaped run.
    RunLevelCoder(const RunLevelTable& table, int frameLengthBits);

    // levels: count signed levels; levelBits: the width of an escaped level, which the block's total gain
    // decides (EscapedLevelBits).
    int Bits(const int* levels, int count, int levelBits) const;
    void Write(const int* levels, int count, int levelBits, BitWriter* out) const;

    // The widest level an escape can carry at a total gain.
    static int EscapedLevelBits(int totalGain);

    // Counts the bits of a block's levels as they are produced, zeros in runs, so that a caller that knows a
    // stretch to be zeros never looks at it; Bits is this over a stored block.
    class Counter {
    public:
        Counter(const RunLevelCoder& coder, int levelBits)
            : coder(coder), escapeBits(coder.escapeBits + levelBits) {}
        void Zeros(int count) { run += count; }
        void Level(int magnitude) { // magnitude > 0
            const int index = coder.CodeIndex(run, magnitude);
            bits += index >= 0 ? coder.table.codes[index].length + 1 : escapeBits;
            run = 0;
        }
        // A block whose last coded coefficient is the last one needs no end of block.
        int Finish() const { return run > 0 ? bits + coder.table.codes[kEndOfBlockCode].length : bits; }

    private:
        const RunLevelCoder& coder;
        const int escapeBits;
        int bits = 0;
        int run = 0;
    };

private:
    // The code of a pair, or -1 where the pair must be escaped.
    int CodeIndex(int run, int level) const {
        if (level > static_cast<int>(firstCode.size())) {
            return -1;
        }
        const int index = firstCode[static_cast<size_t>(level - 1)] + run;
        return run < table.runsPerLevel[level - 1] ? index : -1;
    }

    const RunLevelTable& table;
    int runBits;
    int escapeBits; // an escape's code, run and sign; its level's width varies
    std::vector<int> firstCode; // the code of (run 0, level l) at l - 1
};

} // namespace wmruntime::wma
