// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's rate modes. Every packet has the format's block size, since decoders read exactly that many
// bytes a packet; a superframe says how many frames it holds, so a stream's rate varies with the frames its
// packets carry.
//
// Constant bit rate: every packet holds the same frames, and the rate loop codes them as finely as fits.
// Quality: the encoder aims at a noise-to-mask ratio, which the quality chooses; a packet takes as many
// frames as fit it at that ratio (fewer where the music asks for more bits), and its frames are then coded
// as finely as fits, so no packet is coded coarser than the aim unless even one frame does not fit at it.
// The stream's rate is what the music needed at that ratio, in steps of a packet over the frames planned at
// once, and no less than a packet every kMostFramesPerPacket frames.
#pragma once

#include <cstdint>
#include <vector>

namespace wmruntime::wma {

// A superframe's header counts its frames in four bits.
const int kMostFramesPerPacket = 15;

// The noise-to-mask ratio (dB, the encoder's gain offset over the mask) a quality from 1 to 100 aims at: a
// higher quality aims lower.
int QualityNoiseToMask(int quality);

// Splits frames into packets, in order: as few packets as fit packetBits when each takes as many frames as
// fit it at the aim (frameBits[f] being what frame f costs there and startBits what a packet costs besides),
// at most mostFrames; of the splits into that many, the one whose packets cost most nearly the same. A
// packet whose one frame does not fit still takes it. At the stream's start the first packet holds frames
// that decode cleanly alone (FirstPacket.h), fewer or more than fit, where mostFrames allows. The sizes sum
// to frameBits.size().
std::vector<int> PlanPackets(const std::vector<int64_t>& frameBits, int64_t startBits, int64_t packetBits,
                             int mostFrames, bool streamStart);

// The bit rate closest to realRate that a stream's format may declare: decoders set themselves up from the
// declared rate (StreamLayout), so it must be one they read as they read layoutRate, the rate the stream was
// encoded for. Rates step by whole bytes per second.
int64_t DeclarableBitRate(int sampleRate, int channels, uint16_t flags, int64_t layoutRate, int64_t realRate);

} // namespace wmruntime::wma
