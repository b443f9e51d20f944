// SPDX-License-Identifier: LGPL-2.1-or-later
// The code tables and band layouts of the Windows Media Audio version 2 bitstream (format tag 0x0161): the one
// place where the encoder learns the format's constants. Where each table is documented is said in Tables.cpp.
#pragma once

#include <cstdint>

namespace wmruntime::wma {

// A prefix code: its bits, most significant first, and how many there are.
struct Code {
    uint32_t bits;
    uint8_t length;
};

// The coefficients' run/level codes. Code 0 escapes (the level and run follow as plain numbers), code 1 ends
// the block; from code 2 on come the pairs of level 1 (runs 0, 1, ... runsPerLevel[0] - 1), then level 2, and
// so on. A pair's code is followed by one sign bit, 1 for positive.
struct RunLevelTable {
    const Code* codes;
    int codeCount;
    const uint16_t* runsPerLevel;
    int levelCount; // the largest level that has codes
};

const int kEscapeCode = 0;
const int kEndOfBlockCode = 1;

// Three pairs of tables, chosen by the stream's bits per sample (StreamLayout); in each pair the second
// serves the side channel of a mid/side block.
const int kRunLevelTableCount = 6;
extern const RunLevelTable kRunLevelTables[kRunLevelTableCount];

// Exponents (band scales in steps of 10^(1/16)): each band's code is its change from the band before plus
// kExponentCodeOffset; the first band changes from kFirstExponentBase.
const int kExponentCodeCount = 121;
const int kExponentCodeOffset = 60;
const int kFirstExponentBase = 36;
extern const Code kExponentCodes[kExponentCodeCount];

// Noise gains of the high bands the decoder fills with noise, per channel in band order, in dB: the first
// as a plain kFirstNoiseGainBits-bit number, the gain plus kFirstNoiseGainOffset; each further one as the code
// of its change from the one before plus kNoiseGainCodeOffset.
const int kFirstNoiseGainBits = 7;
const int kFirstNoiseGainOffset = 19;
const int kNoiseGainCodeCount = 37;
const int kNoiseGainCodeOffset = 18;
extern const Code kNoiseGainCodes[kNoiseGainCodeCount];


// Band edges in Hz from which the exponent bands of the longer blocks are derived.
const int kCriticalFrequencyCount = 25;
extern const uint16_t kCriticalFrequencies[kCriticalFrequencyCount];

// Exponent band widths (in coefficients) fixed by the format for the blocks of 128, 256 and 512
// coefficients at 22050, 32000 and 44100 Hz and above; the other blocks derive theirs.
struct BandWidths {
    int count;
    uint8_t widths[24];
};
const int kFixedBandRates[3] = {22050, 32000, 44100};
extern const BandWidths kFixedBandWidths[3][3]; // [rate][log2(block length) - 7]

} // namespace wmruntime::wma
