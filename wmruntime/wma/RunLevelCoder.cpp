// SPDX-License-Identifier: LGPL-2.1-or-later
// Run/level coding of a block's coefficients.
#include "wmruntime/wma/RunLevelCoder.h"

#include <cstdlib>

namespace wmruntime::wma {

RunLevelCoder::RunLevelCoder(const RunLevelTable& runLevelTable, int frameLengthBits)
    : table(runLevelTable), runBits(frameLengthBits) {
    int code = 2; // after the escape and the end of block
    for (int level = 1; level <= table.levelCount && code < table.codeCount; ++level) {
        firstCode.push_back(code);
        code += table.runsPerLevel[level - 1];
    }
}

int RunLevelCoder::EscapedLevelBits(int totalGain) {
    if (totalGain < 15) {
        return 13;
    }
    if (totalGain < 32) {
        return 12;
    }
    if (totalGain < 40) {
        return 11;
    }
    if (totalGain < 45) {
        return 10;
    }
    return 9;
}

int RunLevelCoder::PairBits(int run, int level, int levelBits) const {
    const int index = CodeIndex(run, level);
    if (index >= 0) {
        return table.codes[index].length + 1;
    }
    return table.codes[kEscapeCode].length + levelBits + runBits + 1;
}

int RunLevelCoder::Bits(const int* levels, int count, int levelBits) const {
    int bits = 0;
    int run = 0;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (levels[i] == 0) {
            ++run;
            continue;
        }
        bits += PairBits(run, std::abs(levels[i]), levelBits);
        run = 0;
        last = i;
    }
    // A block whose last coded coefficient is the last one needs no end of block.
    if (last != count - 1) {
        bits += table.codes[kEndOfBlockCode].length;
    }
    return bits;
}

void RunLevelCoder::Write(const int* levels, int count, int levelBits, BitWriter* out) const {
    int run = 0;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (levels[i] == 0) {
            ++run;
            continue;
        }
        const int level = std::abs(levels[i]);
        const int index = CodeIndex(run, level);
        if (index >= 0) {
            out->Put(table.codes[index]);
        } else {
            out->Put(table.codes[kEscapeCode]);
            out->Put(static_cast<uint32_t>(level), levelBits);
            out->Put(static_cast<uint32_t>(run), runBits);
        }
        out->PutBit(levels[i] > 0 ? 1u : 0u);
        run = 0;
        last = i;
    }
    if (last != count - 1) {
        out->Put(table.codes[kEndOfBlockCode]);
    }
}

} // namespace wmruntime::wma
