// SPDX-License-Identifier: LGPL-2.1-or-later
// Handing segments over in stream order: the room it leaves for more, and a failed segment.
#include <gtest/gtest.h>

#include <vector>

#include "wmruntime/InOrderHandOver.h"

namespace {

using wmruntime::EncodedSegment;
using wmruntime::InOrderHandOver;

// A segment of one frame of one byte, its number.
EncodedSegment Segment(uint64_t number, HRESULT result = S_OK) {
    EncodedSegment segment;
    segment.result = result;
    segment.frames = {static_cast<BYTE>(number)};
    segment.count = 1;
    return segment;
}

struct Sunk {
    std::vector<BYTE> frames;
    InOrderHandOver::Sink Sink() {
        return [this](const BYTE* data, size_t count) {
            frames.insert(frames.end(), data, data + count);
            return S_OK;
        };
    }
};

// Finished segments behind one still encoding wait with their bytes: they count against the room for
// segments to hand over, not against the room for segments still to complete.
TEST(InOrderHandOver, SegmentsDoneBehindASlowOneLeaveRoomToEncodeMore) {
    Sunk sunk;
    InOrderHandOver handOver(sunk.Sink());
    for (uint64_t n = 1; n < 6; ++n) {
        handOver.Complete(n, Segment(n));
    }
    EXPECT_TRUE(sunk.frames.empty());
    // Six issued: one to complete, six to hand over.
    EXPECT_TRUE(handOver.HasRoom(6, {7, 2}));
    EXPECT_FALSE(handOver.HasRoom(6, {6, 2}));
    EXPECT_FALSE(handOver.HasRoom(6, {7, 1}));
    handOver.Complete(0, Segment(0));
    EXPECT_EQ(sunk.frames, (std::vector<BYTE>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(handOver.HasRoom(6, {1, 1}));
    EXPECT_EQ(handOver.WaitForRoom(6, {1}), S_OK);
}

// A segment that failed is the caller's answer as soon as it completes; the segments before it still reach
// the sink when they are done, and none after it.
TEST(InOrderHandOver, AFailedSegmentIsReportedAtOnceAndEndsTheFileAtItsTurn) {
    Sunk sunk;
    InOrderHandOver handOver(sunk.Sink());
    handOver.Complete(2, Segment(2, E_FAIL));
    EXPECT_EQ(handOver.WaitForRoom(3, {4, 4}), E_FAIL);
    EXPECT_EQ(handOver.Failure(), S_OK) << "the segments before it are still to be written";
    EXPECT_FALSE(handOver.HasRoom(3, {1})) << "the file waits for the segments before it";
    handOver.Complete(3, Segment(3));
    handOver.Complete(0, Segment(0));
    handOver.Complete(1, Segment(1));
    EXPECT_EQ(sunk.frames, (std::vector<BYTE>{0, 1}));
    EXPECT_EQ(handOver.Failure(), E_FAIL);
    EXPECT_EQ(handOver.WaitForRoom(4, {1}), E_FAIL);
}

} // namespace
