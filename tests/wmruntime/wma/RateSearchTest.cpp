// SPDX-License-Identifier: LGPL-2.1-or-later
// The rate loop's search finds the same offset wherever it starts: the finest that fits, the finest of the
// range where everything fits, one past the coarsest where nothing does; it looks only inside the range and
// never twice at one offset.
#include "wmruntime/wma/RateSearch.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using wmruntime::wma::FinestFittingOffset;
using wmruntime::wma::FramesToRefine;
using wmruntime::wma::StartingOffset;

const int kFinest = -40;
const int kCoarsest = 100;

TEST(RateSearch, FindsTheFinestFittingOffsetFromAnyStart) {
    for (int start : {kFinest, -17, 0, 1, 63, kCoarsest}) {
        // From "everything fits" to "nothing fits".
        for (int firstFitting = kFinest - 3; firstFitting <= kCoarsest + 3; ++firstFitting) {
            SCOPED_TRACE("start " + std::to_string(start) + ", fits from " + std::to_string(firstFitting));
            std::set<int> looked;
            const int found = FinestFittingOffset(kFinest, kCoarsest, start, [&](int offset) {
                EXPECT_GE(offset, kFinest);
                EXPECT_LE(offset, kCoarsest);
                EXPECT_TRUE(looked.insert(offset).second) << "looked at " << offset << " again";
                return offset >= firstFitting;
            });
            const int expected = firstFitting < kFinest ? kFinest : firstFitting > kCoarsest ? kCoarsest + 1 : firstFitting;
            EXPECT_EQ(found, expected);
        }
    }
}

TEST(RateSearch, StartsWithinTheRangeWhereTheBitsPointTo) {
    struct Case {
        int64_t bits;
        int64_t budget;
        int expected;
    } const cases[] = {
        {1000, 1000, 0},           // fits exactly: stay
        {2000, 1000, 8},           // twice the budget: some 8 dB coarser
        {500, 1000, -8},           // half: some 8 dB finer
        {1, 1000000000, kFinest},  // far below: the finest
        {1000000000, 1, kCoarsest} // far above: the coarsest
    };
    for (const Case& test : cases) {
        EXPECT_EQ(StartingOffset(0, test.bits, test.budget, kFinest, kCoarsest), test.expected) << test.bits << "/" << test.budget;
    }
}

} // namespace

TEST(RateSearch, SpendsTheSpareBitsOnTheCheapestFrames) {
    struct Case {
        std::vector<int64_t> extraBits;
        int64_t spare;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {{5, 3, 8, 3}, 7, {false, true, false, true}},  // the cheapest, whatever their place
        {{4, 9, 2}, 10, {true, false, true}},           // a dearer one that no longer fits leaves the rest
        {{6, 6, 6}, 13, {true, true, false}},           // of equal costs, the earlier
        {{5, 0, 7}, 0, {false, true, false}},           // a frame that costs nothing more, even with none spare
        {{5, 6, 7}, 4, {false, false, false}},          // none pays
        {{5, 6, 7}, 18, {true, true, true}},            // all pay
        {{}, 100, {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(FramesToRefine(test.extraBits, test.spare), test.expected) << "spare " << test.spare;
    }
}
