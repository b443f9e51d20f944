// SPDX-License-Identifier: LGPL-2.1-or-later
// Run/level coding of a block's coefficients.
#include "wmruntime/wma/RunLevelCoder.h"

#include <algorithm>
#include <cstdlib>

namespace wmruntime::wma {

RunLevelCoder::RunLevelCoder(const RunLevelTable& runLevelTable, int frameLengthBits)
    : table(runLevelTable), runBits(frameLengthBits),
      escapeBits(runLevelTable.codes[kEscapeCode].length + frameLengthBits + 1) {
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

int RunLevelCoder::Bits(const int* levels, int count, int levelBits) const {
    Counter counter(*this, levelBits);
    for (int i = 0; i < count; ++i) {
        if (levels[i] == 0) {
            counter.Zeros(1);
        } else {
            counter.Level(std::abs(levels[i]));
        }
    }
    return counter.Finish();
}

void RunLevelCoder::Write(const int* levels, int count, int levelBits, BitWriter* out) const {
    int next = 0; // the first level not yet written
    for (int chunk = 0; chunk < count; chunk += 64) {
        ForEachNonZero(levels + chunk, std::min(64, count - chunk), [&](int i) {
            const int at = chunk + i;
            const int run = at - next;
            const int level = std::abs(levels[at]);
            const int index = CodeIndex(run, level);
            const uint32_t sign = levels[at] > 0 ? 1u : 0u;
            if (index >= 0) {
                // The code and its sign in one go: no code is longer than 31 bits.
                const Code& code = table.codes[index];
                out->Put(code.bits << 1 | sign, code.length + 1);
            } else {
                out->Put(table.codes[kEscapeCode]);
                out->Put(static_cast<uint32_t>(level), levelBits);
                out->Put(static_cast<uint32_t>(run) << 1 | sign, runBits + 1);
            }
            next = at + 1;
        });
    }
    // A block whose last coefficient is coded needs no end of block.
    if (next != count) {
        out->Put(table.codes[kEndOfBlockCode]);
    }
}

} // namespace wmruntime::wma
