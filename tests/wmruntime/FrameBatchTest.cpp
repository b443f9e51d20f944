// SPDX-License-Identifier: LGPL-2.1-or-later
// The batch of encoded frames: what reaches the output, in which writes, and after a failed write.
#include <gtest/gtest.h>

#include <vector>

#include "wmruntime/FrameBatch.h"

namespace {

using wmruntime::FrameBatch;

const size_t kBlock = 1000; // bytes per frame

// Frames numbered from `first`: every byte of frame n is n.
std::vector<BYTE> Frames(size_t first, size_t count) {
    std::vector<BYTE> bytes(count * kBlock);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<BYTE>(first + i / kBlock);
    }
    return bytes;
}

struct Recording {
    std::vector<size_t> writes; // frames per output call
    std::vector<BYTE> bytes;
    HRESULT answer = S_OK;
    FrameBatch::Output Output() {
        return [this](const BYTE* frames, size_t count) {
            writes.push_back(count);
            bytes.insert(bytes.end(), frames, frames + count * kBlock);
            return answer;
        };
    }
};

struct BatchCase {
    const char* name;
    std::vector<size_t> adds;   // frames per Add; 0 commits
    std::vector<size_t> writes; // frames per output call
};

class Batching : public testing::TestWithParam<BatchCase> {};

TEST_P(Batching, WritesTheFramesInOrderInFewWrites) {
    Recording out;
    FrameBatch batch(kBlock, out.Output());
    size_t added = 0;
    for (size_t count : GetParam().adds) {
        if (count == 0) {
            EXPECT_EQ(batch.Commit(), S_OK);
            continue;
        }
        const std::vector<BYTE> frames = Frames(added, count);
        EXPECT_EQ(batch.Add(frames.data(), count), S_OK);
        added += count;
    }
    EXPECT_EQ(out.writes, GetParam().writes);
    EXPECT_EQ(out.bytes, Frames(0, out.bytes.size() / kBlock));
}

// 65 frames of 1000 bytes are a batch (65,536 bytes hold 65 of them).
INSTANTIATE_TEST_SUITE_P(
    Cases, Batching,
    testing::Values(BatchCase{"HeldUntilCommitted", {1, 1, 1}, {}},
                    BatchCase{"OneWritePerCommit", {1, 1, 1, 0, 2, 0}, {3, 2}},
                    BatchCase{"CommitOfNothingWritesNothing", {0, 0}, {}},
                    BatchCase{"FullBatchGoesOutBeforeTheNext", {30, 30, 5, 1, 0}, {65, 1}},
                    BatchCase{"LargeRunAfterTheHeldOnes", {3, 70, 2, 0}, {3, 70, 2}},
                    BatchCase{"LargeRunAlone", {66}, {66}}),
    [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

TEST(BatchFailure, IsReportedAndTheFailedFramesAreNotWrittenAgain) {
    Recording out;
    FrameBatch batch(kBlock, out.Output());
    const std::vector<BYTE> frames = Frames(0, 2);
    ASSERT_EQ(batch.Add(frames.data(), 2), S_OK);
    out.answer = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    EXPECT_EQ(batch.Commit(), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    out.answer = S_OK;
    EXPECT_EQ(batch.Commit(), S_OK);
    EXPECT_EQ(out.writes, std::vector<size_t>{2});
}

} // namespace
