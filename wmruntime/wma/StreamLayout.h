// SPDX-License-Identifier: LGPL-2.1-or-later
// What a decoder of the format derives from a stream's sample rate, channels, bit rate and codec flags before
// it reads a bit: frame and block lengths, the exponent bands of each block length, where coded coefficients
// end, whether high bands may be noise-coded, which run/level tables serve. The encoder must derive the same,
// so this follows the decoder's rules (documented by libavcodec's wma.c and wma_common.c), including its
// single-precision arithmetic where the result depends on it.
#pragma once

#include <cstdint>
#include <vector>

namespace wmruntime::wma {

// The codec flags (the 16-bit word at offset 4 of the codec bytes behind WAVEFORMATEX).
const uint16_t kFlagExponentCodes = 0x0001;    // exponents as codes, not line spectral pairs
const uint16_t kFlagBitReservoir = 0x0002;     // superframes: a packet holds several frames
const uint16_t kFlagVariableBlocks = 0x0004;   // frames may be split into shorter blocks
const int kBlockSizeFieldShift = 3;            // two bits: block sizes allowed beyond the frame's, minus 1

struct StreamLayout {
    // Null layout (valid false) where the decoder would refuse the stream.
    static StreamLayout Make(int sampleRate, int channels, int64_t bitRate, uint16_t flags);

    bool valid = false;
    int sampleRate = 0;
    int channels = 0;
    uint16_t flags = 0;
    int frameLengthBits = 0;
    int frameLength = 0;         // samples per channel in a frame
    int blockSizeCount = 1;      // block lengths frameLength >> 0 .. frameLength >> (blockSizeCount - 1)
    int blockSizeFieldBits = 0;  // bits of each block size field
    int byteOffsetBits = 0;      // a superframe's bit offset field has byteOffsetBits + 3 bits
    bool noiseCoding = false;    // high bands may be noise-coded (and coded ones carry a small dither)
    int runLevelTable = 0;       // kRunLevelTables[runLevelTable] and [runLevelTable + 1]

    struct BlockSize {
        int length = 0;              // coefficients
        std::vector<int> bandEdges;  // exponent bands: count + 1 ascending edges from 0 to length
        int codedEnd = 0;            // coefficients from here on are not coded
        int highBandStart = 0;       // where noise-codable bands begin
        std::vector<int> highBands;  // widths of the noise-codable bands, from highBandStart to codedEnd
    };
    std::vector<BlockSize> blockSizes; // [frameLengthBits - log2(block length)]

    // The index of a block length in blockSizes, or -1.
    int SizeIndex(int blockLength) const;
};

} // namespace wmruntime::wma
