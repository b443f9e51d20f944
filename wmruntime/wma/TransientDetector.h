// SPDX-License-Identifier: LGPL-2.1-or-later
// Splits a WMA frame into blocks: long ones where the sound is steady, short ones around an attack, so that
// the quantisation noise of an attack's block does not spread audibly before the attack (pre-echo).
//
// A decision depends on nothing but the samples it is given, so segments encoded apart decide as one pass
// over the whole stream does. One decision serves every channel of the frame (the bitstream has one block
// layout per frame). Thread-safe: const after construction.
#pragma once

#include <vector>

namespace wmruntime::wma {

class TransientDetector {
public:
    // sampleRate in Hz; frameLength: samples per channel in a frame; minBlockLength: the shortest block the
    // stream's layout allows (a power of two, frameLength divided by a power of two).
    TransientDetector(int sampleRate, int frameLength, int minBlockLength);

    // samples[c] points at the frame's first sample of channel c; frameLength samples before it (the frame
    // before) and frameLength after it (the frame after) are readable too, zeros past the stream's ends.
    // Returns the blocks' lengths in time order: powers of two from minBlockLength to frameLength, summing to
    // frameLength, each starting at a multiple of its own length within the frame.
    std::vector<int> Blocks(const float* const* samples, int channels) const;

private:
    int sampleRate;
    int frameLength;
    int minBlockLength;
};

} // namespace wmruntime::wma
