// SPDX-License-Identifier: LGPL-2.1-or-later
// Codes one channel's quantised coefficients of a block as (run of zeros, level) pairs with a run/level table,
// escaping the pairs the table has no code for, and says beforehand how many bits that takes. Const after
// construction.
#pragma once

#include <cstddef>
#include <vector>

#include "wmruntime/wma/BitWriter.h"
#include "wmruntime/wma/Tables.h"

namespace wmruntime::wma {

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

private:
    // The code of a pair, or -1 where the pair must be escaped.
    int CodeIndex(int run, int level) const {
        if (level > static_cast<int>(firstCode.size())) {
            return -1;
        }
        const int index = firstCode[static_cast<size_t>(level - 1)] + run;
        return run < table.runsPerLevel[level - 1] ? index : -1;
    }
    int PairBits(int run, int level, int levelBits) const;

    const RunLevelTable& table;
    int runBits;
    std::vector<int> firstCode; // the code of (run 0, level l) at l - 1
};

} // namespace wmruntime::wma
