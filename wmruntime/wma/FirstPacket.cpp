// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream's first packet.
#include "wmruntime/wma/FirstPacket.h"

#include <algorithm>

namespace wmruntime::wma {

namespace {

const int kDroppedFrames = 2; // the decoder's start-up
const int kHeldFrames = 1;    // the last frame of a packet, until the next packet or the end

} // namespace

bool FirstPacketStandsAlone(int frames) {
    const int datedBeforeEnd = frames - kDroppedFrames - kHeldFrames;
    return datedBeforeEnd == 0 || datedBeforeEnd > kDroppedFrames;
}

int FirstPacketFrames(int framesPerPacket, int mostFrames) {
    if (FirstPacketStandsAlone(framesPerPacket)) {
        return framesPerPacket;
    }
    for (int frames = framesPerPacket + 1; frames <= std::min(2 * framesPerPacket, mostFrames); ++frames) {
        if (FirstPacketStandsAlone(frames)) {
            return frames;
        }
    }
    const int fewest = kDroppedFrames + kHeldFrames;
    return fewest < framesPerPacket ? fewest : framesPerPacket;
}

} // namespace wmruntime::wma
