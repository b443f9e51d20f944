// SPDX-License-Identifier: LGPL-2.1-or-later
// OVMeasureTiming: the elapsed microseconds, their 32-bit wrap, and the INI log entry.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/componentlib/RegistryOracle.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace componentlib_test {
namespace {

const char kLogFile[] = "C:\\OVMeasureTiming.ini";
const char kLogSection[] = "OVMeasureTiming";

// Every key of the log section, read through the platform.
std::vector<std::string> LogKeys() {
    std::vector<char> buffer(65536);
    DWORD length = GetPrivateProfileStringA(kLogSection, nullptr, "", buffer.data(),
                                            static_cast<DWORD>(buffer.size()), kLogFile);
    std::vector<std::string> keys;
    for (const char* key = buffer.data(); key < buffer.data() + length; key += keys.back().size() + 1) {
        keys.emplace_back(key);
    }
    return keys;
}

std::string LogValue(const std::string& key) {
    char value[64] = {};
    GetPrivateProfileStringA(kLogSection, key.c_str(), "", value, sizeof value, kLogFile);
    return value;
}

// A system time as one comparable number of milliseconds since the year 0 (months of 31 days suffice).
long long Stamp(long long year, long long month, long long day, long long hour, long long minute,
                long long second, long long millisecond) {
    return ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 +
           millisecond;
}

long long Stamp(const SYSTEMTIME& t) {
    return Stamp(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

class MeasureTimingTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileA(kLogFile); }
    void TearDown() override { DeleteFileA(kLogFile); }

    const LibraryExports& ov = Library();
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER start = {};
};

TEST_F(MeasureTimingTest, EndingWithNothingToReportOnlyReadsTheCounter) {
    ASSERT_NE(0, ov.OVMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr));
    EXPECT_GT(frequency.QuadPart, 0);
    EXPECT_NE(0, ov.OVMeasureTiming(0, &frequency, &start, nullptr, nullptr, nullptr));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kLogFile));
}

TEST_F(MeasureTimingTest, ElapsedMicrosecondsWrapAtThirtyTwoBits) {
    ASSERT_NE(0, ov.OVMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr));
    unsigned long elapsed = 0;
    ASSERT_NE(0, ov.OVMeasureTiming(0, &frequency, &start, &elapsed, nullptr, nullptr));
    EXPECT_LT(elapsed, 60000000ul);

    // Started 2^32 microseconds and five seconds ago.
    const long long microseconds = (1ll << 32) + 5000000;
    start.QuadPart -=
        microseconds / 1000000 * frequency.QuadPart + microseconds % 1000000 * frequency.QuadPart / 1000000;
    ASSERT_NE(0, ov.OVMeasureTiming(0, &frequency, &start, &elapsed, nullptr, nullptr));
    EXPECT_GE(elapsed, 5000000ul);
    EXPECT_LT(elapsed, 65000000ul);
}

TEST_F(MeasureTimingTest, RefusesWhatWasNeverStarted) {
    unsigned long elapsed = 7;
    EXPECT_EQ(0, ov.OVMeasureTiming(0, &frequency, &start, &elapsed, nullptr, "label"));
    EXPECT_EQ(0, ov.OVMeasureTiming(1, nullptr, &start, &elapsed, nullptr, nullptr));
    EXPECT_EQ(0, ov.OVMeasureTiming(0, &frequency, nullptr, &elapsed, nullptr, nullptr));
    EXPECT_EQ(7u, elapsed);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kLogFile));
}

TEST_F(MeasureTimingTest, LogEntryIsStampedWithTheSystemTime) {
    SYSTEMTIME before;
    GetSystemTime(&before);
    ASSERT_NE(0, ov.OVMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr));
    unsigned long elapsed = 0;
    ASSERT_NE(0, ov.OVMeasureTiming(0, &frequency, &start, &elapsed, nullptr, "decode"));
    SYSTEMTIME after;
    GetSystemTime(&after);

    const std::vector<std::string> keys = LogKeys();
    ASSERT_EQ(1u, keys.size());
    std::smatch parts;
    const std::regex format(
        "<(\\d{4})(\\d{2})(\\d{2}) ([1-9]?\\d):([1-9]?\\d):([1-9]?\\d):([1-9]?\\d?\\d)> decode");
    ASSERT_TRUE(std::regex_match(keys[0], parts, format)) << keys[0];
    const long long stamp =
        Stamp(std::stoll(parts[1]), std::stoll(parts[2]), std::stoll(parts[3]), std::stoll(parts[4]),
              std::stoll(parts[5]), std::stoll(parts[6]), std::stoll(parts[7]));
    EXPECT_LE(Stamp(before), stamp);
    EXPECT_GE(Stamp(after), stamp);
    EXPECT_EQ(std::to_string(elapsed) + " micro-second", LogValue(keys[0]));
}

TEST_F(MeasureTimingTest, OverlongLabelIsCutToTheKeyBuffer) {
    ASSERT_NE(0, ov.OVMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr));
    const std::string label(2000, 'L');
    ASSERT_NE(0, ov.OVMeasureTiming(0, &frequency, &start, nullptr, nullptr, label.c_str()));
    const std::vector<std::string> keys = LogKeys();
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(1023u, keys[0].size());
    const size_t labelStart = keys[0].find("> ") + 2;
    EXPECT_EQ(std::string(1023 - labelStart, 'L'), keys[0].substr(labelStart));
}

#ifndef _WIN32
// Without a terminal the platform's message box reports on standard error and returns at once; under Wine a
// box would wait for a user, so the caption is checked here only.
TEST_F(MeasureTimingTest, CaptionShowsTheElapsedTime) {
    ASSERT_NE(0, ov.OVMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr));
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(nullptr, captured);
    const int savedInput = dup(STDIN_FILENO);
    const int savedError = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(fileno(captured), STDERR_FILENO);
    unsigned long elapsed = 0;
    const int result = ov.OVMeasureTiming(0, &frequency, &start, &elapsed, "Decoder timing", nullptr);
    dup2(savedInput, STDIN_FILENO);
    dup2(savedError, STDERR_FILENO);
    close(nothing);
    close(savedInput);
    close(savedError);

    EXPECT_NE(0, result);
    std::rewind(captured);
    char text[512] = {};
    text[std::fread(text, 1, sizeof text - 1, captured)] = '\0';
    std::fclose(captured);
    EXPECT_NE(nullptr, std::strstr(text, "Decoder timing")) << text;
    const std::string expected = "Time taken = " + std::to_string(elapsed) + " micro-second";
    EXPECT_NE(nullptr, std::strstr(text, expected.c_str())) << text;
}
#endif

} // namespace
} // namespace componentlib_test
