// SPDX-License-Identifier: LGPL-2.1-or-later
// The sample-time clock: media time from sample durations, the idle mark, the restart at end of stream, the
// monotonic GetTime, and advise requests measured against media time.
#include "filter/SampleTimeClock.h"

#include <gtest/gtest.h>

#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::TestSample;

struct Step {
    enum Kind { Add, AddUntimed, MarkIdle, Restart, Expect } kind;
    REFERENCE_TIME start; // Add: the sample's times; Expect: the time GetTime reports
    REFERENCE_TIME stop;
    HRESULT result; // Expect: what GetTime answers
};

Step Add(REFERENCE_TIME start, REFERENCE_TIME stop) {
    return {Step::Add, start, stop, S_OK};
}
Step Expect(REFERENCE_TIME time, HRESULT result) {
    return {Step::Expect, time, 0, result};
}
const Step kUntimed = {Step::AddUntimed, 0, 0, S_OK};
const Step kIdle = {Step::MarkIdle, 0, 0, S_OK};
const Step kRestart = {Step::Restart, 0, 0, S_OK};

struct ClockCase {
    const char* name;
    std::vector<Step> steps;
};

class SampleTimeClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SampleTimeClockTest, ReportsTheDurationsWritten) {
    HRESULT hr = S_OK;
    SampleTimeClock clock(nullptr, nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    IReferenceClock* reference = &clock;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.kind) {
        case Step::Add: {
            TestSample sample(4, step.start, step.stop);
            EXPECT_EQ(clock.AddSample(&sample), S_OK);
            break;
        }
        case Step::AddUntimed: {
            TestSample sample(4, 0, 0);
            sample.Untimed();
            EXPECT_EQ(clock.AddSample(&sample), VFW_E_SAMPLE_TIME_NOT_SET);
            break;
        }
        case Step::MarkIdle:
            clock.MarkIdle();
            break;
        case Step::Restart:
            clock.RestartAtZero();
            break;
        case Step::Expect: {
            REFERENCE_TIME time = -1;
            EXPECT_EQ(reference->GetTime(&time), step.result);
            EXPECT_EQ(time, step.start);
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleTimeClockTest,
    ::testing::Values(
        ClockCase{"NewClockIsAtZeroAndStill", {Expect(0, S_FALSE)}},
        ClockCase{
            "TwoSamplesAddUpThenStandStill",
            {Add(0, 10000000), Add(10000000, 20000000), Expect(20000000, S_OK), Expect(20000000, S_FALSE)}},
        ClockCase{"OnlyDurationsCountNotGaps", {Add(0, 100), Add(5000, 5100), Expect(200, S_OK)}},
        ClockCase{
            "EndOfStreamRestartsAtZero",
            {Add(0, 300), Expect(300, S_OK), kRestart, Expect(0, S_FALSE), Add(0, 100), Expect(100, S_OK)}},
        ClockCase{"StopWithoutEndOfStreamCarriesOn", {Add(0, 300), kIdle, Add(0, 100), Expect(400, S_OK)}},
        ClockCase{"EndOfStreamWhileIdleKeepsTheTime", {Add(0, 300), kIdle, kRestart, Expect(300, S_OK)}},
        ClockCase{"EndOfFlushDoesNotChangeTheTime",
                  {Add(0, 300), Expect(300, S_OK), kIdle, Expect(300, S_FALSE)}},
        ClockCase{"UntimedSampleLeavesTheClockUnchanged", {Add(0, 50), kUntimed, Expect(50, S_OK)}},
        ClockCase{"UntimedSampleDoesNotEndIdleness",
                  {Add(0, 50), kIdle, kUntimed, kRestart, Expect(50, S_OK)}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(SampleTimeClock, NullTimePointerIsRefused) {
    HRESULT hr = S_OK;
    SampleTimeClock clock(nullptr, nullptr, &hr);
    EXPECT_EQ(static_cast<IReferenceClock*>(&clock)->GetTime(nullptr), E_POINTER);
}

// Advise requests wait for media time, which moves only when samples are written.
TEST(SampleTimeClock, AdviseTimeFiresWhenMediaTimeArrives) {
    HRESULT hr = S_OK;
    SampleTimeClock clock(nullptr, nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD_PTR cookie = 0;
    ASSERT_EQ(
        static_cast<IReferenceClock*>(&clock)->AdviseTime(0, 1000, reinterpret_cast<HEVENT>(event), &cookie),
        S_OK);
    TestSample first(4, 0, 500);
    clock.AddSample(&first);
    EXPECT_EQ(WaitForSingleObject(event, 100), static_cast<DWORD>(WAIT_TIMEOUT)) << "media time is only 500";
    TestSample second(4, 500, 1000);
    clock.AddSample(&second);
    EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(event);
}

} // namespace
