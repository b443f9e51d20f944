// SPDX-License-Identifier: LGPL-2.1-or-later
// How many frames a stream's first packet holds, so that a file that ends after it decodes cleanly.
//
// A decoder drops the first two frames it decodes (the transform's start-up) and holds each packet's last
// frame until the next packet or the end of the stream. FFmpeg's command line dates the frame its decoder
// gives at the end from the last packet's time plus the audio it decoded from that packet; in the first
// packet that audio lacks the two dropped frames, while the frames decoded before the end were dated after
// them. A stream whose last packet is its first, such as a file killed after its first packet, so dates its
// end before its other audio, and reports it, where that packet gives some audio but no more than the
// dropped frames: with four or five frames. With two, nothing is decoded at all. With three, the end frame
// is all it gives; with six or more, it gives more than the dropped frames before the end.
#pragma once

namespace wmruntime::wma {

// Whether a first packet of `frames` frames decodes to audio, dated in order, when it is the stream's only
// packet.
bool FirstPacketStandsAlone(int frames);

// The frames of the first packet of a stream whose packets hold framesPerPacket frames and at most
// mostFrames (the buffer window's), where later packets go on at the input's framesPerPacket-frame steps:
// framesPerPacket where that stands alone; else the fewest frames that do, up to the end of the second
// step and mostFrames (the second packet then holds the rest of that step); else three (the first step
// then holds one more packet). Where the window allows none of those, framesPerPacket.
int FirstPacketFrames(int framesPerPacket, int mostFrames);

} // namespace wmruntime::wma
