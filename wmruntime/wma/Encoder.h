// SPDX-License-Identifier: LGPL-2.1-or-later
// Our own encoder of the Windows Media Audio version 2 bitstream (format tag 0x0161).
//
// A packet is a superframe of frames sharing the packet's bits (the bit reservoir): framesPerPacket of them
// at a constant bit rate (the stream's first packet may take more or fewer, FirstPacket.h), and with a quality as many as fit the packet at the quality's noise-to-mask aim
// (RateMode.h), planned over framesPerPacket frames of input at a time. Every
// packet is complete in itself: its frames begin right after its header, and its last frame, which decoders
// finish when the next packet arrives, needs no bit from that packet; so a packet depends on no other, and
// the stream can be encoded in segments. Decoders drop the first two frames they decode (the transform's
// start-up), so the encoder writes the input from the first frame on and the decoder's output begins with the
// first input sample.
//
// For each frame: blocks from the transient detector, an MDCT per block and channel, the masking model's
// allowed noise per exponent band, mid/side or left/right per block, and exponents that shape the
// quantisation noise like the mask (at low rates only up to the packet's BandwidthLimit); then the rate
// loop: one total gain offset for the whole packet, the finest whose frames fit the packet, so that the
// frames share the packet's bits by their need, where high bands the gain leaves without a level become the
// decoder's noise (NoiseSubstitution) in streams that have noise coding. The
// transient detector looks at the frame after the one it splits, and the last block of a packet announces
// the first of the next, so a packet is written one Encode call of input after its own (the encoder's
// lookahead); the block before a packet's first, whose masking and window that block continues, reaches
// back into earlier input (its priming). PacketTiming gives both.
//
// Used by one thread at a time; nothing of it is shared.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "wmruntime/FrameEncoder.h"
#include "wmruntime/wma/BandwidthLimit.h"
#include "wmruntime/wma/MaskingModel.h"
#include "wmruntime/wma/NoiseSubstitution.h"
#include "wmruntime/wma/Mdct.h"
#include "wmruntime/wma/Quantiser.h"
#include "wmruntime/wma/RunLevelCoder.h"
#include "wmruntime/wma/StreamLayout.h"
#include "wmruntime/wma/TransientDetector.h"

namespace wmruntime::wma {

// What a stream at a rate looks like to the container.
struct PacketTiming {
    int frameLength = 0;      // samples per channel of one of the format's frames
    int framesPerPacket = 0;  // frames of input the encoder takes at once; with a constant bit rate, every
                              // packet's (superframe's) but the stream's first one or two (FirstPacket.h),
                              // with a quality from 1 to kMostFramesPerPacket each
    int quality = 0;          // 0: a constant bit rate; else the quality (1 to 100), see RateMode.h
    int mostFrames = 0;       // frames a packet may hold with a quality
    int64_t bitRate = 0;      // the rate the stream is laid out for
    int blockAlign = 0;       // bytes of every packet
    int primingPackets = 0;   // packets of input before a segment its encoder must see
    int lookaheadPackets = 0; // packets of input after the one encoded
    std::vector<BYTE> codecData; // the codec bytes behind WAVEFORMATEX
};

// False where the format cannot carry the stream. A packet lasts at most longestPacket milliseconds where
// that is not 0 (a stream's buffer window must hold one), though never fewer than two frames. With a
// quality, bitRate is the rate the stream's layout is derived from (what its format declares to decoders)
// and about what the quality gives.
bool DescribeStream(int sampleRate, int channels, int64_t bitRate, PacketTiming* timing, DWORD longestPacket = 0,
                    int quality = 0);

// The frames a packet carries, from its superframe header: its samples are that many frames.
int PacketFrames(const BYTE* packet);

// The bit rate closest to realRate that a stream encoded for layoutRate may declare (RateMode.h).
int64_t DeclarableBitRate(int sampleRate, int channels, int64_t layoutRate, int64_t realRate);

class Encoder : public FrameEncoder {
public:
    static HRESULT Create(int sampleRate, int channels, int64_t bitRate, std::unique_ptr<FrameEncoder>* encoder,
                          DWORD longestPacket = 0, int quality = 0);
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // A "frame" here is framesPerPacket format frames of input, which give one packet at a constant bit rate
    // and one or more with a quality.
    HRESULT Encode(const float* const* planes, int64_t packetNumber, const PacketSink& sink) override;
    // The stream's last packets carry the input's frames and the few silent ones after them that the
    // decoder needs to give back every input sample, so the last packet may hold fewer frames.
    HRESULT Drain(int64_t paddedSamples, const PacketSink& sink) override;
    void Restart() override;
    // Of skipped packets only the last block is transformed, which the next packet's masking starts from,
    // and of their input only what later packets read is kept.
    int64_t SkipPackets(int64_t packets) override;
    void EndAfter(int64_t packets) override;

private:
    struct ChannelBlock {
        std::vector<float> coefficients; // in the decoder's scale: 32768 times the unnormalised MDCT
        std::vector<int> exponents;      // per band, steps of 10^(1/16); the largest is the block's reference
        int largest = 0;                 // the largest exponent
        std::vector<float> peaks;        // per band, the largest magnitude of its coded coefficients
    };
    struct Block {
        int length = 0;
        int sizeIndex = 0;
        bool midSide = false;
        double reference = 0; // the largest step any channel wants, in exponent steps (16 log10)
        int minimumGain = 1;  // the lowest total gain at which every level fits
        std::vector<ChannelBlock> channels;
    };
    struct Frame {
        std::vector<int> blockLengths;
        std::vector<Block> blocks;
    };

    Encoder(const StreamLayout& layout, const PacketTiming& timing);

    // count samples of a channel from a stream position on, silence where the history holds none.
    void Samples(int channel, int64_t from, int count, float* out) const;
    // Where each channel's count samples from a stream position on lie: in the history where it holds them,
    // else copied, silence and all, into spanCopies, valid until the next call.
    std::vector<const float*> Spans(int64_t from, int count);
    const std::vector<int>& BlockLengths(int64_t frame);
    void Window(int length, int previousLength, int nextLength, float* window) const;
    // With lastBlockOnly, only what the next packet's masking starts from: the frame's last block's spectrum.
    void Analyse(int64_t frame, Frame* analysed, bool lastBlockOnly = false);
    int CodeBlock(const Block& block, int delta, bool packetStart, int previousLength, int nextLength,
                  BitWriter* out);
    const BandwidthLimit::Spectrum& FrameSpectrum(int64_t frame);
    // The slices coded in the unit'th Encode call's input since the start or Restart; with a quality, judged
    // by bitRate.
    int CodedGroups(int64_t unit, int64_t bitRate);
    // With a constant bit rate, the frames of the packets that begin in the unit'th Encode call's input since
    // the start or Restart, and the first of their frames; with a quality, the unit's frames.
    std::vector<int> UnitPackets(int64_t unit, int64_t* firstFrame) const;
    // The packets that begin in the unit'th Encode call's input, of the stream's first streamFrames frames.
    HRESULT EncodePacket(int64_t unit, int64_t streamFrames, const PacketSink& sink);
    void Forget(int64_t beforeSample);
    // The input after the first `units` Encode calls' own that their packets' encoding reads.
    int64_t LookaheadSamples(int64_t units) const;

    const StreamLayout layout;
    const PacketTiming timing;
    const MaskingModel masking;
    const TransientDetector transients;
    std::vector<std::unique_ptr<Mdct>> transforms;     // per block size
    std::vector<std::vector<float>> sineWindows;       // per block size: the rising half, length samples
    RunLevelCoder firstCoder;
    RunLevelCoder sideCoder;
    const Quantiser quantiser;
    const double flattening; // NoiseShape.h
    const BandwidthLimit bandwidth;
    const int firstPacketFrames; // with a constant bit rate, of the stream's first packet

    std::vector<std::vector<float>> history; // per channel, from historyStart
    int64_t historyStart = 0;
    int64_t firstUnit = 0; // the stream's Encode call that the first since the start or Restart is
    int64_t packetsAdded = 0;
    int64_t packetsWritten = 0; // Encode calls' input encoded: packets at a constant bit rate
    int64_t packetsSkipped = 0; // the first packets since the start or restart, never written
    int64_t packetsEnd = INT64_MAX; // the packets after these only look ahead and are never written
    std::map<int64_t, std::vector<int>> blockLengths; // the detector's decisions by frame
    std::map<int64_t, BandwidthLimit::Spectrum> frameSpectra; // what the bandwidth limit measured, by frame
    int codedGroups = BandwidthLimit::kGroups;        // the packet being analysed codes these slices
    std::vector<BlockMask> masks;                     // per channel: what the last analysed block left
    // Per channel: the last block of the last packet analysed, from which the next packet's masking starts.
    struct LastBlock {
        int length = 0;
        std::vector<float> spectrum; // orthonormal scale
    };
    std::vector<LastBlock> lastBlocks;

    // Scratch, kept between calls so that steady encoding allocates nothing.
    std::vector<float> fftScratch;
    std::vector<std::vector<float>> spanCopies; // per channel
    std::vector<int> levels;
    std::vector<NoiseBands> noiseBands; // per channel, of the block being coded
    std::vector<uint8_t> packetBytes;
};

} // namespace wmruntime::wma
