// SPDX-License-Identifier: LGPL-2.1-or-later
// Analysis, rate loop and superframe writing of our WMA version 2 encoder.
#include "wmruntime/wma/Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "wmruntime/wma/DeterministicMath.h"
#include "wmruntime/wma/FirstPacket.h"
#include "wmruntime/wma/NoiseShape.h"
#include "wmruntime/wma/RateMode.h"
#include "wmruntime/wma/RateSearch.h"
#include "wmruntime/wma/ShortestBlock.h"

namespace wmruntime::wma {

namespace {

// Every stream announces exponent codes, superframes and block switching; the block size field asks for as
// many shorter block lengths as the decoder allows.
const uint16_t kStreamFlags = kFlagExponentCodes | kFlagBitReservoir | kFlagVariableBlocks | (3 << kBlockSizeFieldShift);
const int kCodecDataBytes = 10; // four bytes of (unused) flags, the flags word, four reserved bytes

// Packets of some 3200 bytes keep a container packet to one superframe and leave the rate loop room to move
// bits between frames. With the container's packet header a packet fits a 4096-byte page, so that a write
// cut short between pages never cuts one in two. Packets hold two frames at the least, which the stream's
// first one needs to give any audio; that one holds frames that decode cleanly alone (FirstPacket.h).
const int kPacketBytesTarget = 3200;
const int kLargestPacketBytes = 4096 - 28;
const int kFewestFrames = 2;
// With a quality, a packet holds four frames at the format's rate, and at most what fits a page: it can
// take from about four times as many frames to a quarter of them. The encoder plans 30 frames at once,
// where packets end; so a stretch of 30 frames takes its rate in steps of a packet, some 13% of the format's
// rate.
const int kQualityPacketFrames = 4;
const int kQualityUnitFrames = 30;
// Decoders drop the first two frames they decode and finish a packet's last frame only when the next packet
// comes, and FFmpeg times the end of a stream of one packet that gives fewer than three frames before its
// start: a stream has at least six frames.
const int kShortestStream = 6;

// Samples are scaled to the decoder's 16-bit range.
const double kSampleScale = 32768.0;
// How far the rate loop moves the total gain from what the mask asks for, in dB.
const int kFinestOffset = -40;
const int kCoarsestOffset = 100;
const int kLargestExponentStep = 60; // the codes reach 60 steps either way
const int kLowestExponent = -60;     // the coded values decoders accept
// Steps finer than 80 dB below a block's coarsest buy nothing audible next to its noise, and a level range
// that an escape still carries at any gain the rate loop picks.
const int kExponentRange = 64;
const int kHighestExponent = 95;
// How much more noise than mid the side channel may take, measured with PEAQ on game music: 1.5 grades
// +0.04 over 1 at 96 kb/s and +0.01 at 64 and 128; 2 and 3 about the same at 64 kb/s, 2 lower at 128.
const double kSideNoise = 1.5;

// The input before a packet that its encoding reads. Without a bandwidth limit: the samples the transient
// detector is given for the frame two before the packet, from four and a half frames before it, whose
// decision shapes the window of the block the packet's masking starts from (that block and the packet's
// own transforms reach back three frames). With one: the long blocks of the frames the limit measures
// before the packet, from six frames before it.
int64_t HistorySamples(int frameLength, bool bandwidthLimited) {
    return bandwidthLimited ? int64_t{BandwidthLimit::kContextFrames + 2} * frameLength : int64_t{frameLength} * 9 / 2;
}

int SuperframeHeaderBits(const StreamLayout& layout) {
    return 4 + 4 + layout.byteOffsetBits + 3;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

// A sample is decoded once the frame two after its own is, and the last frame of a stream is never
// decoded: it waits for a packet that does not come.
const int kClosingFrames = 3;

// The rate the low-rate choices (the bandwidth limit, the shortest block) judge by: what the packets carry,
// or with a quality, whose packets carry from a few frames to many, the rate the stream is laid out for.
int64_t CodingRate(const PacketTiming& timing, int sampleRate) {
    if (timing.quality > 0) {
        return timing.bitRate;
    }
    return 8LL * timing.blockAlign * sampleRate / (static_cast<int64_t>(timing.framesPerPacket) * timing.frameLength);
}

} // namespace

bool DescribeStream(int sampleRate, int channels, int64_t bitRate, PacketTiming* timing, DWORD longestPacket,
                    int quality) {
    const StreamLayout layout = StreamLayout::Make(sampleRate, channels, bitRate, kStreamFlags);
    if (!layout.valid) {
        return false;
    }
    const double frameBits = static_cast<double>(bitRate) * layout.frameLength / sampleRate;
    // The frames a packet may last within longestPacket, though never fewer than two.
    int mostFrames = kMostFramesPerPacket;
    if (longestPacket > 0) {
        const int64_t fitting = int64_t{longestPacket} * sampleRate / (1000LL * layout.frameLength);
        mostFrames = static_cast<int>(std::clamp<int64_t>(fitting, kFewestFrames, mostFrames));
    }
    int frames = 0;
    int64_t blockAlign = 0;
    if (quality > 0) {
        // Never smaller for a higher rate, so that a higher quality never takes smaller packets.
        frames = kQualityUnitFrames;
        blockAlign = std::min<int64_t>(bitRate * kQualityPacketFrames * layout.frameLength / (8LL * sampleRate),
                                       kLargestPacketBytes);
    } else {
        frames = static_cast<int>(std::ceil(kPacketBytesTarget * 8 / frameBits));
        const int fitPage = static_cast<int>(kLargestPacketBytes * 8 / frameBits);
        frames = std::clamp(frames, kFewestFrames, std::clamp(fitPage, kFewestFrames, mostFrames));
        blockAlign = bitRate * frames * layout.frameLength / (8LL * sampleRate);
    }
    // A decoder holds a superframe of at most 16384 bytes.
    if (blockAlign < 64 || blockAlign > 16384) {
        return false;
    }
    timing->frameLength = layout.frameLength;
    timing->framesPerPacket = frames;
    timing->quality = quality;
    timing->mostFrames = mostFrames;
    timing->bitRate = bitRate;
    timing->blockAlign = static_cast<int>(blockAlign);
    timing->lookaheadPackets = 1;
    const int64_t history =
        HistorySamples(layout.frameLength, BandwidthLimit::ActiveAt(sampleRate, channels, CodingRate(*timing, sampleRate)));
    timing->primingPackets = static_cast<int>(CeilDiv(history, int64_t{frames} * layout.frameLength));
    timing->codecData.assign(kCodecDataBytes, 0);
    timing->codecData[4] = static_cast<BYTE>(kStreamFlags & 0xFF);
    timing->codecData[5] = static_cast<BYTE>(kStreamFlags >> 8);
    return true;
}

int PacketFrames(const BYTE* packet) {
    return packet[0] & 0x0F;
}

int64_t DeclarableBitRate(int sampleRate, int channels, int64_t layoutRate, int64_t realRate) {
    return DeclarableBitRate(sampleRate, channels, kStreamFlags, layoutRate, realRate);
}

HRESULT Encoder::Create(int sampleRate, int channels, int64_t bitRate, std::unique_ptr<FrameEncoder>* encoder,
                        DWORD longestPacket, int quality) {
    PacketTiming timing;
    if (!DescribeStream(sampleRate, channels, bitRate, &timing, longestPacket, quality)) {
        return NS_E_INCOMPATIBLE_FORMAT;
    }
    const StreamLayout layout = StreamLayout::Make(sampleRate, channels, bitRate, kStreamFlags);
    encoder->reset(new Encoder(layout, timing));
    return S_OK;
}

Encoder::Encoder(const StreamLayout& streamLayout, const PacketTiming& packetTiming)
    : layout(streamLayout), timing(packetTiming), masking(streamLayout.sampleRate),
      transients(streamLayout.sampleRate, streamLayout.frameLength,
                 ShortestBlockLength(streamLayout, CodingRate(packetTiming, streamLayout.sampleRate))),
      firstCoder(kRunLevelTables[streamLayout.runLevelTable], streamLayout.frameLengthBits),
      sideCoder(kRunLevelTables[streamLayout.runLevelTable + 1], streamLayout.frameLengthBits),
      flattening(NoiseFlattening(streamLayout.sampleRate, streamLayout.channels, packetTiming.bitRate)),
      bandwidth(streamLayout.sampleRate, streamLayout.channels, CodingRate(packetTiming, streamLayout.sampleRate),
                streamLayout.frameLength),
      firstPacketFrames(FirstPacketFrames(packetTiming.framesPerPacket, packetTiming.mostFrames)),
      history(static_cast<size_t>(streamLayout.channels)), masks(static_cast<size_t>(streamLayout.channels)),
      lastBlocks(static_cast<size_t>(streamLayout.channels)) {
    for (const StreamLayout::BlockSize& size : layout.blockSizes) {
        transforms.push_back(std::make_unique<Mdct>(size.length));
        const std::vector<float>& window = Mdct::SineWindow(size.length);
        sineWindows.emplace_back(window.begin(), window.begin() + size.length);
    }
}

void Encoder::Samples(int channel, int64_t from, int count, float* out) const {
    const std::vector<float>& plane = history[static_cast<size_t>(channel)];
    const int64_t end = historyStart + static_cast<int64_t>(plane.size());
    // Silence before the history and after the input, the history's samples in between.
    const int64_t to = from + count;
    const int64_t heldFrom = std::min(std::max(from, historyStart), to);
    const int64_t heldTo = std::max(std::min(to, end), heldFrom);
    std::fill(out, out + (heldFrom - from), 0.0f);
    std::copy(plane.data() + (heldFrom - historyStart), plane.data() + (heldTo - historyStart), out + (heldFrom - from));
    std::fill(out + (heldTo - from), out + count, 0.0f);
}

std::vector<const float*> Encoder::Spans(int64_t from, int count) {
    std::vector<const float*> spans;
    const bool held = from >= historyStart && from + count <= historyStart + static_cast<int64_t>(history[0].size());
    if (!held) {
        spanCopies.resize(static_cast<size_t>(layout.channels));
    }
    for (int channel = 0; channel < layout.channels; ++channel) {
        if (held) {
            spans.push_back(history[static_cast<size_t>(channel)].data() + (from - historyStart));
        } else {
            std::vector<float>& copy = spanCopies[static_cast<size_t>(channel)];
            copy.resize(static_cast<size_t>(count));
            Samples(channel, from, count, copy.data());
            spans.push_back(copy.data());
        }
    }
    return spans;
}

const std::vector<int>& Encoder::BlockLengths(int64_t frame) {
    auto found = blockLengths.find(frame);
    if (found != blockLengths.end()) {
        return found->second;
    }
    const int length = layout.frameLength;
    // The frame's blocks are centred on these samples: from one and a half frames before its end of input.
    const int64_t start = frame * length - length * 3 / 2;
    std::vector<const float*> pointers = Spans(start - length, 3 * length);
    for (const float*& pointer : pointers) {
        pointer += length;
    }
    std::vector<int> lengths = transients.Blocks(pointers.data(), layout.channels);
    // Anything but a layout the stream allows would break the stream; one long block always fits.
    int position = 0;
    bool allowed = !lengths.empty();
    for (int block : lengths) {
        allowed = allowed && layout.SizeIndex(block) >= 0 && position % block == 0;
        position += block;
    }
    if (!allowed || position != length) {
        lengths.assign(1, length);
    }
    return blockLengths.emplace(frame, std::move(lengths)).first->second;
}

void Encoder::Window(int length, int previousLength, int nextLength, float* window) const {
    // Each half overlaps its neighbour with the shorter block's window, flat where the neighbour is shorter,
    // exactly as the decoders' overlap-add expects.
    const int left = std::min(length, previousLength);
    const std::vector<float>& rising = sineWindows[static_cast<size_t>(layout.SizeIndex(left))];
    const int leftPad = (length - left) / 2;
    for (int i = 0; i < length; ++i) {
        window[i] = i < leftPad ? 0.0f : i < leftPad + left ? rising[static_cast<size_t>(i - leftPad)] : 1.0f;
    }
    const int right = std::min(length, nextLength);
    const std::vector<float>& falling = sineWindows[static_cast<size_t>(layout.SizeIndex(right))];
    const int rightPad = (length - right) / 2;
    for (int i = 0; i < length; ++i) {
        float value = 0.0f;
        if (i < rightPad) {
            value = 1.0f;
        } else if (i < rightPad + right) {
            value = falling[static_cast<size_t>(right - 1 - (i - rightPad))];
        }
        window[length + i] = value;
    }
}

void Encoder::Analyse(int64_t frame, Frame* analysed, bool lastBlockOnly) {
    const int frameLength = layout.frameLength;
    analysed->blockLengths = BlockLengths(frame);
    const std::vector<int>& before = BlockLengths(frame - 1);
    const std::vector<int>& after = BlockLengths(frame + 1);
    const std::vector<int>& lengths = analysed->blockLengths;
    analysed->blocks.assign(lengths.size(), Block());

    std::vector<float> window;
    std::vector<float> windowed;
    std::vector<float> orthonormal;
    std::vector<std::vector<float>> spectra(static_cast<size_t>(layout.channels));
    std::vector<std::vector<float>> noise(static_cast<size_t>(layout.channels));
    int position = 0;
    for (size_t j = 0; j < lengths.size(); ++j) {
        const int length = lengths[j];
        const int previous = j == 0 ? before.back() : lengths[j - 1];
        const int next = j + 1 == lengths.size() ? after.front() : lengths[j + 1];
        if (lastBlockOnly && j + 1 < lengths.size()) {
            position += length;
            continue;
        }
        Block& block = analysed->blocks[j];
        block.length = length;
        block.sizeIndex = layout.SizeIndex(length);
        const StreamLayout::BlockSize& size = layout.blockSizes[static_cast<size_t>(block.sizeIndex)];
        const int bands = static_cast<int>(size.bandEdges.size()) - 1;
        window.resize(2 * static_cast<size_t>(length));
        windowed.resize(2 * static_cast<size_t>(length));
        orthonormal.resize(static_cast<size_t>(length));
        Window(length, previous, next, window.data());

        // The block's 2N samples start half a block before its place in the frame's centre. The decoders'
        // inverse transform is the negative of this one's transpose, so the samples go in negated.
        const int64_t start = frame * frameLength - frameLength * 3 / 2 + position - length / 2;
        const double toOrthonormal = std::sqrt(2.0 / length) / kSampleScale;
        for (int channel = 0; channel < layout.channels; ++channel) {
            Samples(channel, start, 2 * length, windowed.data());
            for (int i = 0; i < 2 * length; ++i) {
                windowed[static_cast<size_t>(i)] = static_cast<float>(
                    -windowed[static_cast<size_t>(i)] * kSampleScale * window[static_cast<size_t>(i)]);
            }
            std::vector<float>& spectrum = spectra[static_cast<size_t>(channel)];
            spectrum.resize(static_cast<size_t>(length));
            transforms[static_cast<size_t>(block.sizeIndex)]->Forward(windowed.data(), spectrum.data(), &fftScratch);
            for (int k = 0; k < length; ++k) {
                orthonormal[static_cast<size_t>(k)] = static_cast<float>(spectrum[static_cast<size_t>(k)] * toOrthonormal);
            }
            std::vector<float>& allowed = noise[static_cast<size_t>(channel)];
            allowed.resize(static_cast<size_t>(bands));
            BlockMask& mask = masks[static_cast<size_t>(channel)];
            LastBlock& last = lastBlocks[static_cast<size_t>(channel)];
            if (frame % timing.framesPerPacket == 0 && j == 0) {
                // A packet's masking starts from its block before alone, so that it does not depend on how
                // far back the encoder that writes it has seen.
                mask = BlockMask();
                if (last.length > 0) {
                    const StreamLayout::BlockSize& lastSize = layout.blockSizes[static_cast<size_t>(layout.SizeIndex(last.length))];
                    std::vector<float> unused(lastSize.bandEdges.size() - 1);
                    mask = masking.Mask(last.spectrum.data(), last.length, BlockMask(), lastSize.bandEdges.data(),
                                        static_cast<int>(unused.size()), unused.data());
                }
            }
            if (!lastBlockOnly) {
                mask = masking.Mask(orthonormal.data(), length, mask, size.bandEdges.data(), bands, allowed.data());
            }
            if ((frame + 1) % timing.framesPerPacket == 0 && j + 1 == lengths.size()) {
                last.length = length;
                last.spectrum = orthonormal;
            }
        }
        if (lastBlockOnly) {
            break;
        }

        // What lies above the packet's bandwidth is not coded.
        const int codedLines = codedGroups * length / BandwidthLimit::kGroups;
        for (std::vector<float>& spectrum : spectra) {
            std::fill(spectrum.begin() + codedLines, spectrum.end(), 0.0f);
        }

        // Noise energies back to the decoder's scale.
        const double toDecoderScale = kSampleScale * kSampleScale * length / 2.0;
        std::vector<std::vector<double>> allowedNoise(static_cast<size_t>(layout.channels), std::vector<double>(static_cast<size_t>(bands)));
        for (int channel = 0; channel < layout.channels; ++channel) {
            for (int b = 0; b < bands; ++b) {
                allowedNoise[static_cast<size_t>(channel)][static_cast<size_t>(b)] =
                    std::max(1e-3, noise[static_cast<size_t>(channel)][static_cast<size_t>(b)] * toDecoderScale);
            }
        }

        // Mid/side where it needs fewer bits by the perceptual entropy of either pair. Mid may take the noise
        // the quieter channel allows, and side kSideNoise times that: a channel gets the sum of both,
        // uncorrelated between the channels, and PEAQ grades that above halving each (+0.12 at 64 kb/s).
        if (layout.channels == 2) {
            double leftRight = 0;
            double midSide = 0;
            for (int b = 0; b < bands; ++b) {
                double energy[4] = {0, 0, 0, 0};
                for (int k = size.bandEdges[static_cast<size_t>(b)]; k < size.bandEdges[static_cast<size_t>(b) + 1] && k < size.codedEnd; ++k) {
                    const double l = spectra[0][static_cast<size_t>(k)];
                    const double r = spectra[1][static_cast<size_t>(k)];
                    energy[0] += l * l;
                    energy[1] += r * r;
                    energy[2] += 0.25 * (l + r) * (l + r);
                    energy[3] += 0.25 * (l - r) * (l - r);
                }
                const double width = size.bandEdges[static_cast<size_t>(b) + 1] - size.bandEdges[static_cast<size_t>(b)];
                const double tl = allowedNoise[0][static_cast<size_t>(b)];
                const double tr = allowedNoise[1][static_cast<size_t>(b)];
                const double tms = std::min(tl, tr);
                auto entropy = [&](double e, double t) { return e > t ? width * 0.5 * Log2(e / t) : 0.0; };
                leftRight += entropy(energy[0], tl) + entropy(energy[1], tr);
                midSide += entropy(energy[2], tms) + entropy(energy[3], tms * kSideNoise);
            }
            block.midSide = midSide < leftRight;
            if (block.midSide) {
                for (int k = 0; k < length; ++k) {
                    const float l = spectra[0][static_cast<size_t>(k)];
                    const float r = spectra[1][static_cast<size_t>(k)];
                    spectra[0][static_cast<size_t>(k)] = 0.5f * (l + r);
                    spectra[1][static_cast<size_t>(k)] = 0.5f * (l - r);
                }
                for (int b = 0; b < bands; ++b) {
                    const double shared = std::min(allowedNoise[0][static_cast<size_t>(b)], allowedNoise[1][static_cast<size_t>(b)]);
                    allowedNoise[0][static_cast<size_t>(b)] = shared;
                    allowedNoise[1][static_cast<size_t>(b)] = shared * kSideNoise;
                }
            }
        }

        // The step each band wants: uniform quantisation leaves step^2 / 12 of noise per coefficient.
        std::vector<std::vector<double>> wanted(static_cast<size_t>(layout.channels), std::vector<double>(static_cast<size_t>(bands)));
        double reference = 1e30;
        for (int channel = 0; channel < layout.channels; ++channel) {
            double largest = -1e30;
            for (int b = 0; b < bands; ++b) {
                const int from = size.bandEdges[static_cast<size_t>(b)];
                const int to = std::min(size.bandEdges[static_cast<size_t>(b) + 1], size.codedEnd);
                double step = -1e30;
                if (to > from && from < codedLines) {
                    step = 8 * Log10(12 * allowedNoise[static_cast<size_t>(channel)][static_cast<size_t>(b)] / (to - from));
                }
                wanted[static_cast<size_t>(channel)][static_cast<size_t>(b)] = step;
                largest = std::max(largest, step);
            }
            // Where the bits fall short of the mask, noise shaped all the way like it leaves the loud bands
            // noisier than they sound well; each band's step is drawn part of the way toward the largest.
            for (double& step : wanted[static_cast<size_t>(channel)]) {
                if (step > -1e29) {
                    step = largest - (1 - flattening) * (largest - step);
                }
            }
            reference = std::min(reference, largest);
        }
        block.reference = reference;
        block.channels.resize(static_cast<size_t>(layout.channels));
        for (int channel = 0; channel < layout.channels; ++channel) {
            ChannelBlock& target = block.channels[static_cast<size_t>(channel)];
            target.coefficients = spectra[static_cast<size_t>(channel)];
            const int top = static_cast<int>(std::floor(reference + 0.5));
            std::vector<int> exponents(static_cast<size_t>(bands));
            int previousExponent = top;
            for (int b = 0; b < bands; ++b) {
                const double step = wanted[static_cast<size_t>(channel)][static_cast<size_t>(b)];
                // Bands past the coded coefficients keep the exponent before them: it costs one bit.
                exponents[static_cast<size_t>(b)] =
                    step < -1e29 ? previousExponent
                                 : std::clamp(static_cast<int>(std::floor(step + 0.5)), top - kExponentRange, top);
                previousExponent = exponents[static_cast<size_t>(b)];
            }
            // Only exponents relative to the largest matter; decoders take coded values from -60 to 95, and
            // the first within 60 of 36. So the largest is coded as 95, and where the codes cannot follow a
            // band (a fall of more than 60, or below -60) it is coded coarser: it lies far below the rest.
            const int base = top - kHighestExponent;
            int coded = std::clamp(exponents[0] - base, kFirstExponentBase - kLargestExponentStep, kHighestExponent);
            for (int b = 0; b < bands; ++b) {
                if (b > 0) {
                    coded = std::clamp(exponents[static_cast<size_t>(b)] - base, coded - kLargestExponentStep,
                                       coded + kLargestExponentStep);
                }
                coded = std::clamp(coded, kLowestExponent, kHighestExponent);
                // A step of one costs three bits or four where none costs one, for 1.25 dB.
                if (b > 0 && std::abs(coded - exponents[static_cast<size_t>(b) - 1]) <= 1) {
                    coded = exponents[static_cast<size_t>(b) - 1];
                }
                exponents[static_cast<size_t>(b)] = coded;
            }
            target.exponents = std::move(exponents);
            target.largest = *std::max_element(target.exponents.begin(), target.exponents.end());
        }
        for (ChannelBlock& channel : block.channels) {
            channel.peaks.assign(static_cast<size_t>(bands), 0.0f);
            for (int b = 0; b < bands; ++b) {
                const int to = std::min(size.bandEdges[static_cast<size_t>(b) + 1], size.codedEnd);
                for (int k = size.bandEdges[static_cast<size_t>(b)]; k < to; ++k) {
                    channel.peaks[static_cast<size_t>(b)] =
                        std::max(channel.peaks[static_cast<size_t>(b)], std::fabs(channel.coefficients[static_cast<size_t>(k)]));
                }
            }
        }
        // The gain below which some level would not fit an escape: the quantiser never clips.
        block.minimumGain = 1;
        for (int pass = 0, levelBits = 0; pass < 4; ++pass) {
            if (RunLevelCoder::EscapedLevelBits(block.minimumGain) == levelBits) {
                break; // the same widest level asks for the same gain again
            }
            levelBits = RunLevelCoder::EscapedLevelBits(block.minimumGain);
            const int mostLevel = (1 << levelBits) - 1;
            double needed = 0; // in dB
            for (const ChannelBlock& channel : block.channels) {
                for (int b = 0; b < bands; ++b) {
                    const float peak = channel.peaks[static_cast<size_t>(b)];
                    if (peak > 0) {
                        const double relative = (channel.exponents[static_cast<size_t>(b)] - channel.largest) / 16.0;
                        needed = std::max(needed, 20 * (Log10(peak / (mostLevel - 1)) - relative));
                    }
                }
            }
            block.minimumGain = std::max(block.minimumGain, static_cast<int>(std::ceil(needed)));
        }
        position += length;
    }
}

int Encoder::CodeBlock(const Block& block, int delta, bool packetStart, int previousLength, int nextLength,
                       BitWriter* out) {
    const StreamLayout::BlockSize& size = layout.blockSizes[static_cast<size_t>(block.sizeIndex)];
    int bits = 0;
    auto put = [&](uint32_t value, int count) {
        bits += count;
        if (out) {
            out->Put(value, count);
        }
    };
    if (layout.flags & kFlagVariableBlocks) {
        const int field = layout.blockSizeFieldBits;
        if (packetStart) {
            put(static_cast<uint32_t>(layout.SizeIndex(previousLength)), field);
            put(static_cast<uint32_t>(block.sizeIndex), field);
        }
        put(static_cast<uint32_t>(layout.SizeIndex(nextLength)), field);
    }
    if (layout.channels == 2) {
        put(block.midSide ? 1u : 0u, 1);
    }
    if (!block.channels.size() || delta > kCoarsestOffset) {
        // Beyond the coarsest offset the packet is written as silence, the one coding that always fits.
        for (int channel = 0; channel < layout.channels; ++channel) {
            put(0u, 1);
        }
        return bits;
    }
    for (int channel = 0; channel < layout.channels; ++channel) {
        put(1u, 1); // every channel coded
    }
    const int totalGain =
        std::max(block.minimumGain, static_cast<int>(std::floor(block.reference * 1.25 + 0.5)) + delta);
    for (int rest = totalGain - 1;; rest -= 127) {
        put(static_cast<uint32_t>(std::min(rest, 127)), 7);
        if (rest < 127) {
            break;
        }
    }
    if (layout.noiseCoding) {
        // Every channel's flags, then every channel's gains.
        noiseBands.resize(static_cast<size_t>(layout.channels));
        for (int c = 0; c < layout.channels; ++c) {
            const ChannelBlock& channel = block.channels[static_cast<size_t>(c)];
            NoiseSubstitution::Choose(size, channel.coefficients.data(), channel.exponents.data(), channel.largest,
                                      totalGain, &noiseBands[static_cast<size_t>(c)]);
            bits += NoiseSubstitution::FlagBits(size);
            if (out) {
                NoiseSubstitution::WriteFlags(noiseBands[static_cast<size_t>(c)], out);
            }
        }
        for (const NoiseBands& bands : noiseBands) {
            bits += NoiseSubstitution::GainBits(bands);
            if (out) {
                NoiseSubstitution::WriteGains(bands, out);
            }
        }
    }
    if (block.length != layout.frameLength) {
        put(1u, 1); // exponents follow
    }
    for (const ChannelBlock& channel : block.channels) {
        int last = kFirstExponentBase;
        for (int exponent : channel.exponents) {
            const Code& code = kExponentCodes[exponent - last + kExponentCodeOffset];
            put(code.bits, code.length);
            last = exponent;
        }
    }
    const int levelBits = RunLevelCoder::EscapedLevelBits(totalGain);
    levels.resize(static_cast<size_t>(size.codedEnd));
    for (int c = 0; c < layout.channels; ++c) {
        const ChannelBlock& channel = block.channels[static_cast<size_t>(c)];
        const QuantiserInput input{channel.coefficients.data(), channel.exponents.data(), channel.peaks.data(),
                                   channel.largest,
                                   layout.noiseCoding ? noiseBands[static_cast<size_t>(c)].substituted.data() : nullptr};
        const RunLevelCoder& coder = c == 1 && block.midSide ? sideCoder : firstCoder;
        if (out) {
            const int count = quantiser.Levels(size, input, totalGain, levelBits, levels.data());
            const int64_t before = out->Size();
            coder.Write(levels.data(), count, levelBits, out);
            bits += static_cast<int>(out->Size() - before);
        } else {
            bits += quantiser.Bits(size, input, totalGain, levelBits, coder);
        }
    }
    return bits;
}

const BandwidthLimit::Spectrum& Encoder::FrameSpectrum(int64_t frame) {
    auto found = frameSpectra.find(frame);
    if (found != frameSpectra.end()) {
        return found->second;
    }
    // The samples of the frame's long block.
    const int length = layout.frameLength;
    const int64_t start = frame * length - 2LL * length;
    const std::vector<const float*> pointers = Spans(start, 2 * length);
    return frameSpectra.emplace(frame, bandwidth.Measure(pointers.data(), &fftScratch)).first->second;
}

int Encoder::CodedGroups(int64_t packet, int64_t bitRate) {
    if (!bandwidth.Active()) {
        return BandwidthLimit::kGroups;
    }
    const int64_t first = packet * timing.framesPerPacket - BandwidthLimit::kContextFrames;
    // After the packet, no further than the packet of lookahead the encoder holds.
    const int64_t end = (packet + 1) * timing.framesPerPacket + std::min(BandwidthLimit::kContextFrames, timing.framesPerPacket);
    std::vector<const BandwidthLimit::Spectrum*> spectra;
    for (int64_t frame = first; frame < end; ++frame) {
        spectra.push_back(&FrameSpectrum(frame));
    }
    return timing.quality > 0 ? bandwidth.GroupsAt(spectra, bitRate) : bandwidth.Groups(spectra);
}

std::vector<int> Encoder::UnitPackets(int64_t unit, int64_t* firstFrame) const {
    const int perUnit = timing.framesPerPacket;
    const int64_t streamUnit = firstUnit + unit;
    *firstFrame = unit * perUnit;
    if (timing.quality > 0 || firstPacketFrames == perUnit || streamUnit > 1) {
        return std::vector<int>(1, perUnit);
    }
    // The stream's first packet holds more or fewer frames than the others; where more, the second packet
    // holds the rest of the second unit, and the packets after it begin with their units again.
    if (streamUnit == 0) {
        return firstPacketFrames > perUnit ? std::vector<int>{firstPacketFrames}
                                           : std::vector<int>{firstPacketFrames, perUnit - firstPacketFrames};
    }
    if (firstPacketFrames < perUnit) {
        return std::vector<int>(1, perUnit);
    }
    *firstFrame += firstPacketFrames - perUnit;
    return std::vector<int>(1, 2 * perUnit - firstPacketFrames);
}

HRESULT Encoder::EncodePacket(int64_t unit, int64_t streamFrames, const PacketSink& sink) {
    // The packets that begin in the unit, up to the end of the stream.
    int64_t from = 0;
    std::vector<int> packets = UnitPackets(unit, &from);
    int frames = 0;
    for (int& packet : packets) {
        packet = static_cast<int>(std::clamp<int64_t>(streamFrames - from - frames, 0, packet));
        frames += packet;
    }
    packets.erase(std::remove(packets.begin(), packets.end(), 0), packets.end());
    if (unit < packetsSkipped) {
        // What the packet after takes from a skipped one: the last block, its masking's start; where that
        // last frame begins a unit (the stream's first packet ends past its own), that frame's masking too,
        // which starts from the block before.
        const int64_t last = from + frames - 1;
        if (unit + 1 == packetsSkipped && frames > 0) {
            Frame analysed;
            if (last > 0 && last % timing.framesPerPacket == 0) {
                Analyse(last - 1, &analysed, true);
                Analyse(last, &analysed);
            } else {
                Analyse(last, &analysed, true);
            }
        }
        ++packetsWritten;
        return S_OK;
    }
    // With a quality the unit is first analysed with the limit of the rate the stream is laid out for, and
    // again from the same start where it then takes more and that rate's limit codes more: the limit is
    // for a rate whose bits cannot give every band a fair share, and the aim gives a unit that takes more
    // the bits it needs.
    const std::vector<BlockMask> masksBefore = timing.quality > 0 ? masks : std::vector<BlockMask>();
    const std::vector<LastBlock> lastBlocksBefore = timing.quality > 0 ? lastBlocks : std::vector<LastBlock>();
    codedGroups = CodedGroups(unit, timing.bitRate);
    std::vector<Frame> analysed(static_cast<size_t>(frames));
    auto analyse = [&] {
        for (int f = 0; f < frames; ++f) {
            Analyse(from + f, &analysed[static_cast<size_t>(f)]);
        }
    };
    analyse();
    const int64_t packetBits = 8LL * timing.blockAlign;
    const int headerBits = SuperframeHeaderBits(layout);

    // The bits of `count` frames from `first` of the unit coded at a gain offset, with the header of a packet
    // that starts at frame packetFirst; perFrame, where given, gets each frame's share (by its place in the
    // packet). Counts stop once past budget: the count is then budget or more, and the frames not counted
    // whole keep their share.
    // Frames coded a step finer than their packet (FramesToRefine).
    std::vector<bool> finer(static_cast<size_t>(frames), false);
    auto code = [&](int packetFirst, int first, int count, int packetDelta, BitWriter* out, int64_t budget,
                    std::vector<int64_t>* perFrame) {
        int64_t bits = headerBits;
        for (int f = first; f < first + count; ++f) {
            const int delta = finer[static_cast<size_t>(f)] ? packetDelta - 1 : packetDelta;
            const Frame& frame = analysed[static_cast<size_t>(f)];
            const int64_t before = bits;
            for (size_t j = 0; j < frame.blocks.size(); ++j) {
                const int previous = j > 0 ? frame.blockLengths[j - 1]
                                     : f > 0 ? analysed[static_cast<size_t>(f) - 1].blockLengths.back()
                                             : BlockLengths(from - 1).back();
                const int next = j + 1 < frame.blocks.size() ? frame.blockLengths[j + 1]
                                 : f + 1 < frames ? analysed[static_cast<size_t>(f) + 1].blockLengths.front()
                                                  : BlockLengths(from + frames).front();
                bits += CodeBlock(frame.blocks[j], delta, f == packetFirst && j == 0, previous, next, out);
                if (!out && bits > budget) {
                    return bits; // what follows cannot make it fit
                }
            }
            if (perFrame) {
                (*perFrame)[static_cast<size_t>(f - packetFirst)] = bits - before;
            }
        }
        return bits;
    };

    if (timing.quality > 0 && frames > 0) {
        // What each frame costs at the quality's aim decides how many frames each packet carries.
        const int aim = QualityNoiseToMask(timing.quality);
        auto plan = [&] {
            std::vector<int64_t> frameBits(static_cast<size_t>(frames));
            for (int f = 0; f < frames; ++f) {
                frameBits[static_cast<size_t>(f)] = code(f, f, 1, aim, nullptr, packetBits, nullptr) - headerBits;
            }
            return PlanPackets(frameBits, headerBits, packetBits, timing.mostFrames, firstUnit + unit == 0);
        };
        packets = plan();
        const int64_t unitRate = static_cast<int64_t>(packets.size()) * packetBits * layout.sampleRate /
                                 (static_cast<int64_t>(frames) * layout.frameLength);
        const int judged = CodedGroups(unit, std::max(unitRate, timing.bitRate));
        if (judged != codedGroups) {
            masks = masksBefore;
            lastBlocks = lastBlocksBefore;
            codedGroups = judged;
            analyse();
            packets = plan();
        }
    }

    int first = 0;
    HRESULT hr = S_OK;
    for (size_t p = 0; p < packets.size() && SUCCEEDED(hr); ++p) {
        const int count = packets[p];
        // Each frame's bits at the offsets looked at (-1: not counted whole).
        std::map<int, std::vector<int64_t>> frameBitsAt;
        auto count_at = [&](int delta, int64_t budget) {
            std::vector<int64_t>& perFrame = frameBitsAt.try_emplace(delta, static_cast<size_t>(count), -1).first->second;
            return code(first, first, count, delta, nullptr, budget, &perFrame);
        };
        // The finest offset whose packet fits; past the coarsest, silence. The search starts where the bits
        // at the mask's own steps say it ends, a count which need not go beyond what says "a long way off".
        const int start = StartingOffset(0, count_at(0, 4 * packetBits), packetBits, kFinestOffset, kCoarsestOffset);
        const int fine = FinestFittingOffset(kFinestOffset, kCoarsestOffset, start,
                                             [&](int delta) { return count_at(delta, packetBits) <= packetBits; });
        if (fine > kFinestOffset && fine <= kCoarsestOffset) {
            // The packet fits at fine, so each frame's bits there are known; a step finer, those of the frames
            // before the count that did not fit stopped.
            const std::vector<int64_t>& bits = frameBitsAt.at(fine);
            std::vector<int64_t>& finerBits = frameBitsAt.try_emplace(fine - 1, static_cast<size_t>(count), -1).first->second;
            std::vector<int64_t> extraBits(static_cast<size_t>(count));
            int64_t spare = packetBits - headerBits;
            for (int f = 0; f < count; ++f) {
                if (finerBits[static_cast<size_t>(f)] < 0) {
                    finerBits[static_cast<size_t>(f)] = code(first, first + f, 1, fine - 1, nullptr, packetBits, nullptr) - headerBits;
                }
                spare -= bits[static_cast<size_t>(f)];
                extraBits[static_cast<size_t>(f)] = finerBits[static_cast<size_t>(f)] - bits[static_cast<size_t>(f)];
            }
            const std::vector<bool> chosen = FramesToRefine(extraBits, spare);
            for (int f = 0; f < count; ++f) {
                finer[static_cast<size_t>(first + f)] = chosen[static_cast<size_t>(f)];
            }
        }
        BitWriter out;
        out.Put(0u, 4);                           // the superframe index, which decoders skip
        out.Put(static_cast<uint32_t>(count), 4); // one more than the frames that end before the last
        out.Put(0u, layout.byteOffsetBits + 3);   // nothing of the packet before belongs here
        code(first, first, count, fine, &out, 0, nullptr);
        if (out.Size() > packetBits) {
            return E_FAIL; // not even silence fits: the format was described wrongly
        }
        packetBytes.assign(static_cast<size_t>(timing.blockAlign), 0);
        std::memcpy(packetBytes.data(), out.Bytes().data(), out.Bytes().size());
        hr = sink(packetBytes.data());
        first += count;
    }
    ++packetsWritten;
    return hr;
}

void Encoder::Forget(int64_t beforeSample) {
    if (beforeSample <= historyStart) {
        return;
    }
    const size_t drop = static_cast<size_t>(beforeSample - historyStart);
    for (std::vector<float>& plane : history) {
        plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(std::min(drop, plane.size())));
    }
    historyStart = beforeSample;
    const int64_t firstFrame = beforeSample / layout.frameLength;
    blockLengths.erase(blockLengths.begin(), blockLengths.lower_bound(firstFrame));
    frameSpectra.erase(frameSpectra.begin(), frameSpectra.lower_bound(firstFrame));
}

HRESULT Encoder::Encode(const float* const* planes, int64_t frameNumber, const PacketSink& sink) {
    const size_t packetSamples = static_cast<size_t>(timing.framesPerPacket) * layout.frameLength;
    // A sample that is no number has no level to code: the input is broken, and saying so beats a packet
    // of noise or silence in its place.
    for (int channel = 0; channel < layout.channels; ++channel) {
        if (!std::all_of(planes[channel], planes[channel] + packetSamples, [](float v) { return std::isfinite(v); })) {
            return E_FAIL;
        }
    }
    if (packetsAdded == 0) {
        firstUnit = frameNumber;
    }
    // Of a skipped packet, only the input that the first packet written reads before its own is kept; of a
    // packet that only looks ahead, what the last one written reads after its own.
    const int64_t length = static_cast<int64_t>(packetSamples);
    const int64_t start = packetsAdded * length;
    const int64_t historySamples = HistorySamples(layout.frameLength, bandwidth.Active());
    const int64_t keptFrom = packetsSkipped * length - historySamples;
    const int64_t keptTo = packetsEnd < INT64_MAX ? packetsEnd * length + LookaheadSamples(packetsEnd) : INT64_MAX;
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(keptFrom - start, 0, length));
    const size_t to = static_cast<size_t>(std::clamp<int64_t>(keptTo - start, static_cast<int64_t>(from), length));
    if (history[0].empty()) {
        historyStart = start + static_cast<int64_t>(from);
    }
    for (int channel = 0; channel < layout.channels; ++channel) {
        history[static_cast<size_t>(channel)].insert(history[static_cast<size_t>(channel)].end(),
                                                     planes[channel] + from, planes[channel] + to);
    }
    ++packetsAdded;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr) && packetsWritten + timing.lookaheadPackets < packetsAdded) {
        hr = EncodePacket(packetsWritten, INT64_MAX, sink);
        Forget(packetsWritten * length - historySamples);
    }
    return hr;
}

void Encoder::Restart() {
    for (std::vector<float>& plane : history) {
        plane.clear();
    }
    historyStart = 0;
    firstUnit = 0;
    packetsAdded = 0;
    packetsWritten = 0;
    packetsSkipped = 0;
    packetsEnd = INT64_MAX;
    blockLengths.clear();
    frameSpectra.clear();
    masks.assign(masks.size(), BlockMask());
    lastBlocks.assign(lastBlocks.size(), LastBlock());
}

int64_t Encoder::SkipPackets(int64_t packets) {
    packetsSkipped = packets;
    return packets;
}

void Encoder::EndAfter(int64_t packets) {
    packetsEnd = packets;
}

int64_t Encoder::LookaheadSamples(int64_t units) const {
    // The bandwidth limit measures frames after the unit, each from the two frames of input before its
    // place; the transient detector, deciding the frame after the last packet, is given half a frame more.
    // The stream's first packet may end in the unit after its own.
    const int64_t frameLength = layout.frameLength;
    const int64_t spectra = bandwidth.Active() ? std::min(BandwidthLimit::kContextFrames, timing.framesPerPacket) - 1 : 0;
    int64_t packetsEnd = units * timing.framesPerPacket;
    if (units > 0) {
        int64_t from = 0;
        const std::vector<int> packets = UnitPackets(units - 1, &from);
        packetsEnd = std::accumulate(packets.begin(), packets.end(), from);
    }
    return std::max((packetsEnd - units * timing.framesPerPacket) * frameLength + frameLength / 2, spectra * frameLength);
}

HRESULT Encoder::Drain(int64_t paddedSamples, const PacketSink& sink) {
    if (packetsAdded == 0) {
        return S_OK;
    }
    const int64_t frameLength = layout.frameLength;
    const int64_t inputSamples = packetsAdded * timing.framesPerPacket * frameLength - paddedSamples;
    const int64_t streamFrames =
        std::max<int64_t>((inputSamples + frameLength - 1) / frameLength + kClosingFrames, kShortestStream);
    HRESULT hr = S_OK;
    // Past the input the history holds nothing, which reads as silence.
    while (SUCCEEDED(hr) && packetsWritten * timing.framesPerPacket < streamFrames) {
        hr = EncodePacket(packetsWritten, streamFrames, sink);
    }
    return hr;
}

} // namespace wmruntime::wma
