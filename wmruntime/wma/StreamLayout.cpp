// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream parameters a decoder derives, rule by rule as it derives them.
#include "wmruntime/wma/StreamLayout.h"

#include <algorithm>

#include "wmruntime/wma/Tables.h"

namespace wmruntime::wma {

namespace {

// Log2 of 128 coefficients: Make lets no block get shorter, and BandEdges counts its fixed width
// tables up from this size.
const int kShortestBlockBits = 7;

// Both limits are inclusive: 22050 Hz still gets frames of 1024 samples, while anything above it
// gets 2048.
int FrameLengthBits(int sampleRate) {
    if (sampleRate <= 16000) {
        return 9;
    }
    if (sampleRate <= 22050) {
        return 10;
    }
    return 11;
}

// Zero gives 0, as 1 does, so a very low bit rate cannot upset the field widths Make derives from
// it.
int FloorLog2(unsigned value) {
    int bits = 0;
    while (value > 1) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

// The rate class the noise-coding rules speak of.
int RateClass(int sampleRate) {
    // Highest first, so a rate falls to the nearest class at or below it: 48000 to 44100, 32000 to
    // 22050. Rates under 8000 come back unchanged and take the default case in Make.
    for (int rate : {44100, 22050, 16000, 11025, 8000}) {
        if (sampleRate >= rate) {
            return rate;
        }
    }
    return sampleRate;
}

std::vector<int> BandEdges(int sampleRate, int blockLengthBits) {
    const int blockLength = 1 << blockLengthBits;
    std::vector<int> edges{0};
    const int fixedIndex = blockLengthBits - kShortestBlockBits;
    int rateIndex = -1;
    // Takes the highest listed rate not above the stream's; below 22050 Hz none matches and every
    // block length derives its bands.
    for (int i = 2; i >= 0; --i) {
        if (sampleRate >= kFixedBandRates[i]) {
            rateIndex = i;
            break;
        }
    }
    if (fixedIndex < 3 && rateIndex >= 0) {
        const BandWidths& widths = kFixedBandWidths[rateIndex][fixedIndex];
        for (int b = 0; b < widths.count; ++b) {
            edges.push_back(edges.back() + widths.widths[b]);
        }
        return edges;
    }
    // Otherwise the critical bands, each edge rounded to a multiple of four coefficients.
    int last = 0;
    for (uint16_t frequency : kCriticalFrequencies) {
        // Adding half the divisor rounds to the nearest four: 1000 Hz in a block of 2048 at 44100
        // Hz gives 4184200 / 176400 = 23, so edge 92.
        int edge = (blockLength * 2 * frequency + (sampleRate << 1)) / (4 * sampleRate);
        edge <<= 2;
        edge = std::min(edge, blockLength);
        // In short blocks neighbouring frequencies can round to the same edge; skipping repeats
        // keeps the edges strictly ascending, with no empty band.
        if (edge > last) {
            edges.push_back(edge);
        }
        if (edge >= blockLength) {
            break;
        }
        last = edge;
    }
    return edges;
}

} // namespace

int StreamLayout::SizeIndex(int blockLength) const {
    for (size_t i = 0; i < blockSizes.size(); ++i) {
        if (blockSizes[i].length == blockLength) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

StreamLayout StreamLayout::Make(int sampleRate, int channels, int64_t bitRate, uint16_t flags) {
    StreamLayout layout;
    if (sampleRate <= 0 || sampleRate > 50000 || channels < 1 || channels > 2 || bitRate <= 0) {
        return layout;
    }
    layout.sampleRate = sampleRate;
    layout.channels = channels;
    layout.flags = flags;
    layout.frameLengthBits = FrameLengthBits(sampleRate);
    layout.frameLength = 1 << layout.frameLengthBits;
    if (flags & kFlagVariableBlocks) {
        // Flag bits 3 and 4 allow 1 to 4 halvings and a high rate two more, capped at blocks of
        // 128. At 44100 Hz, a field of 3 with 64 kb/s per channel asks for 6 and gets 4: five
        // sizes, whose largest index, 4, needs 3 bits.
        int extra = ((flags >> kBlockSizeFieldShift) & 3) + 1;
        if (bitRate / channels >= 32000) {
            extra += 2;
        }
        extra = std::min(extra, layout.frameLengthBits - kShortestBlockBits);
        layout.blockSizeCount = extra + 1;
        layout.blockSizeFieldBits = FloorLog2(static_cast<unsigned>(layout.blockSizeCount - 1)) + 1;
    }

    // The decoder computes these in single precision and compares them with double constants; so does this.
    const volatile float bitsPerSample = static_cast<float>(bitRate) / static_cast<float>(channels * sampleRate);
    // Reading back from the volatile yields a value truly rounded to float, even where the
    // compiler would keep extra precision.
    const float bps = bitsPerSample;
    // The logarithm is of a frame's mean size in bytes: 128 kb/s stereo at 44100 Hz gives 372, so
    // 8 + 2 = 10.
    layout.byteOffsetBits = FloorLog2(static_cast<unsigned>(static_cast<int>(bps * layout.frameLength / 8.0 + 0.5))) + 2;
    float bps1 = bps;
    if (channels == 2) {
        // Only the 44100 and 22050 classes and the run/level table choice use this scaled figure;
        // the other classes compare the plain bps.
        bps1 = static_cast<float>(bps * 1.6);
    }
    // Starts at half the sample rate. Where noise coding is turned off it stays there, which puts
    // highBandStart at the block's end and leaves highBands empty.
    float highFrequency = static_cast<float>(sampleRate * 0.5);
    layout.noiseCoding = true;
    switch (RateClass(sampleRate)) {
    case 44100:
        if (bps1 >= 0.61) {
            layout.noiseCoding = false;
        } else {
            highFrequency = static_cast<float>(highFrequency * 0.4);
        }
        break;
    case 22050:
        if (bps1 >= 1.16) {
            layout.noiseCoding = false;
        } else if (bps1 >= 0.72) {
            highFrequency = static_cast<float>(highFrequency * 0.7);
        } else {
            highFrequency = static_cast<float>(highFrequency * 0.6);
        }
        break;
    case 16000:
        highFrequency = static_cast<float>(highFrequency * (bps > 0.5 ? 0.5 : 0.3));
        break;
    case 11025:
        highFrequency = static_cast<float>(highFrequency * 0.7);
        break;
    case 8000:
        if (bps <= 0.625) {
            highFrequency = static_cast<float>(highFrequency * 0.5);
        } else if (bps > 0.75) {
            layout.noiseCoding = false;
        } else {
            highFrequency = static_cast<float>(highFrequency * 0.65);
        }
        break;
    default:
        if (bps >= 0.8) {
            highFrequency = static_cast<float>(highFrequency * 0.75);
        } else if (bps >= 0.6) {
            highFrequency = static_cast<float>(highFrequency * 0.6);
        } else {
            highFrequency = static_cast<float>(highFrequency * 0.5);
        }
        break;
    }

    for (int k = 0; k < layout.blockSizeCount; ++k) {
        BlockSize size;
        size.length = layout.frameLength >> k;
        size.bandEdges = BandEdges(sampleRate, layout.frameLengthBits - k);
        // The frame's end is shifted, not worked out per block, and the rounding differs: 1864 >>
        // 4 is 116, where 9 % off 128 directly would give 117.
        size.codedEnd = (layout.frameLength - (layout.frameLength * 9) / 100) >> k;
        size.highBandStart = static_cast<int>((size.length * 2 * highFrequency) / sampleRate + 0.5);
        for (size_t b = 0; b + 1 < size.bandEdges.size(); ++b) {
            // A band straddling either limit counts only with its part inside: with highBandStart
            // 819, a band from 800 to 900 would add 81.
            const int start = std::max(size.bandEdges[b], size.highBandStart);
            const int end = std::min(size.bandEdges[b + 1], size.codedEnd);
            if (end > start) {
                size.highBands.push_back(end - start);
            }
        }
        layout.blockSizes.push_back(std::move(size));
    }

    layout.runLevelTable = 4;
    // At 44100 Hz stereo, 32 kb/s (0.58) takes pair 0 and 48 kb/s (0.87) pair 2, while 64 kb/s
    // (1.161) just passes the limit and keeps 4.
    if (sampleRate >= 32000) {
        if (bps1 < 0.72) {
            layout.runLevelTable = 0;
        } else if (bps1 < 1.16) {
            layout.runLevelTable = 2;
        }
    }
    layout.valid = true;
    return layout;
}

} // namespace wmruntime::wma
