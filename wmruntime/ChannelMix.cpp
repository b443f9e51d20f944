// SPDX-License-Identifier: LGPL-2.1-or-later
// Mixing the input's speakers to the stream's channels.
#include "wmruntime/ChannelMix.h"

#include <algorithm>
#include <cmath>

namespace wmruntime {

namespace {

const double kHalfPower = 0.70710678118654752; // -3 dB

struct Speaker {
    DWORD bit;
    double left;
    double right;
};

// Where each speaker of a WAVEFORMATEXTENSIBLE channel mask plays in a stereo mix.
const Speaker kSpeakers[] = {
    {0x1, 1, 0},                                   // front left
    {0x2, 0, 1},                                   // front right
    {0x4, kHalfPower, kHalfPower},                 // front centre
    {0x8, 0, 0},                                   // low frequency: not in a full-range mix
    {0x10, kHalfPower, 0},                         // back left
    {0x20, 0, kHalfPower},                         // back right
    {0x40, 1, 0},                                  // front left of centre
    {0x80, 0, 1},                                  // front right of centre
    {0x100, 0.5, 0.5},                             // back centre
    {0x200, kHalfPower, 0},                        // side left
    {0x400, 0, kHalfPower},                        // side right
    {0x800, 0.5, 0.5},                             // top centre
    {0x1000, kHalfPower, 0},                       // top front left
    {0x2000, 0.5, 0.5},                            // top front centre
    {0x4000, 0, kHalfPower},                       // top front right
    {0x8000, 0.5, 0},                              // top back left
    {0x10000, 0.5 * kHalfPower, 0.5 * kHalfPower}, // top back centre
    {0x20000, 0, 0.5},                             // top back right
};

// The speakers of the input's channels, in channel order.
std::vector<const Speaker*> SpeakersOf(WORD channels, DWORD mask) {
    if (mask == 0) {
        mask = channels == 1 ? 0x4 : (DWORD{1} << channels) - 1;
    }
    std::vector<const Speaker*> speakers;
    for (const Speaker& speaker : kSpeakers) {
        if (mask & speaker.bit) {
            speakers.push_back(&speaker);
        }
    }
    // Bits beyond the named speakers play nowhere.
    while (speakers.size() < channels) {
        static const Speaker kNowhere = {0, 0, 0};
        speakers.push_back(&kNowhere);
    }
    speakers.resize(channels);
    return speakers;
}

} // namespace

std::vector<float> ChannelMix(WORD inChannels, DWORD channelMask, WORD outChannels) {
    // One channel to one, and a plain stereo pair to stereo, stay as they are.
    if ((inChannels == 1 && outChannels == 1) ||
        (inChannels == 2 && outChannels == 2 && (channelMask == 0 || channelMask == 0x3))) {
        return {};
    }
    std::vector<double> weights(static_cast<size_t>(outChannels) * inChannels);
    if (inChannels == 1) {
        std::fill(weights.begin(), weights.end(), 1.0);
    } else {
        const std::vector<const Speaker*> speakers = SpeakersOf(inChannels, channelMask);
        for (WORD c = 0; c < inChannels; ++c) {
            if (outChannels == 2) {
                weights[c] = speakers[c]->left;
                weights[inChannels + c] = speakers[c]->right;
            } else {
                // Both sides of the stereo mix at -3 dB: a centre speaker (-3 dB on each side) comes out at
                // its own level, as a voice in the middle of a stereo pair does.
                weights[c] = (speakers[c]->left + speakers[c]->right) * kHalfPower;
            }
        }
    }
    double largest = 1;
    for (WORD o = 0; o < outChannels; ++o) {
        double sum = 0;
        for (WORD c = 0; c < inChannels; ++c) {
            sum += std::fabs(weights[static_cast<size_t>(o) * inChannels + c]);
        }
        largest = std::max(largest, sum);
    }
    std::vector<float> mix(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        mix[i] = static_cast<float>(weights[i] / largest);
    }
    return mix;
}

} // namespace wmruntime
