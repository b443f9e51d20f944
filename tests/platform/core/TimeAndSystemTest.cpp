// SPDX-License-Identifier: LGPL-2.1-or-later
// Time, version and locale: the performance counter's unit, the system time against the C library's clock,
// the fixed version, and (Linux only) the default locale from the environment and the debug output switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/win32.h"

namespace {

// Seconds since 1970 of a UTC SYSTEMTIME, by the civil-calendar day count.
long long SecondsSinceEpoch(const SYSTEMTIME& t) {
    const int year = t.wYear - (t.wMonth <= 2 ? 1 : 0);
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int month = t.wMonth;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = static_cast<long long>(era) * 146097 + dayOfEra - 719468;
    return days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

TEST(PerformanceCounter, RunsAtTenMegahertzAndNeverGoesBack) {
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    LARGE_INTEGER first, second;
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    Sleep(2);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_GT(second.QuadPart, first.QuadPart);
    const DWORD tick = GetTickCount();
    EXPECT_GE(GetTickCount() - tick, 0u);
}

TEST(SystemTime, IsUtcAndAgreesWithTheCLibrary) {
    const long long before = static_cast<long long>(std::time(nullptr));
    SYSTEMTIME now;
    GetSystemTime(&now);
    const long long after = static_cast<long long>(std::time(nullptr));
    const long long seconds = SecondsSinceEpoch(now);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_LT(now.wMilliseconds, 1000);
    EXPECT_LT(now.wDayOfWeek, 7);
    EXPECT_EQ(now.wDayOfWeek, ((seconds / 86400) + 4) % 7); // 1 January 1970 was a Thursday
}

TEST(Version, IsWindowsSevenServicePackOne) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 7601u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(GetVersion(), 0x1DB10106u);
    info.dwOSVersionInfoSize = 10;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

#ifndef _WIN32
// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadValue_ = old != nullptr;
        old_ = old ? old : "";
        Set(value);
    }
    ~ScopedEnvironment() { Set(hadValue_ ? old_.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const char* value) {
        if (value) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_, old_;
    bool hadValue_;
};

TEST(DefaultLocale, ComesFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LCID expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", 0x0409},
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
        {nullptr, nullptr, "fr_FR", 0x040C},
        {nullptr, nullptr, "ja_JP.eucJP", 0x0411},
        {nullptr, nullptr, "en_GB.UTF-8", 0x0809},
        {nullptr, nullptr, "pt_BR.UTF-8@x", 0x0416},
        {nullptr, nullptr, "de_XX", 0x0407}, // an unknown territory: the language's main one
        {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, "POSIX", 0x0409},
        {nullptr, nullptr, "xx_YY", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
        {"fr_FR.UTF-8", "de_DE", "ja_JP", 0x040C}, // LC_ALL first
        {"", "de_DE", "ja_JP", 0x0407},            // then LC_MESSAGES
    };
    for (const Case& c : cases) {
        ScopedEnvironment all("LC_ALL", c.lcAll);
        ScopedEnvironment messages("LC_MESSAGES", c.lcMessages);
        ScopedEnvironment lang("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLCID(), c.expected) << (c.lang ? c.lang : "(unset)");
        EXPECT_EQ(GetSystemDefaultLCID(), c.expected);
    }
}

TEST(OutputDebugStringA, WritesToStandardErrorOnlyWhenAskedTo) {
    {
        ScopedEnvironment on("SCRIVANE_DEBUG_OUTPUT", "1");
        ::testing::internal::CaptureStderr();
        OutputDebugStringA("traced\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "traced\n");
    }
    ScopedEnvironment off("SCRIVANE_DEBUG_OUTPUT", nullptr);
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("dropped\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LocalTime, FollowsTheTimeZone) {
    SYSTEMTIME utc, local;
    {
        ScopedEnvironment zone("TZ", "XYZ-3"); // three hours east of UTC, no daylight saving
        tzset();
        GetSystemTime(&utc);
        GetLocalTime(&local);
    }
    tzset();
    const long long difference = SecondsSinceEpoch(local) - SecondsSinceEpoch(utc);
    EXPECT_GE(difference, 3 * 3600 - 1);
    EXPECT_LE(difference, 3 * 3600 + 1);
}
#endif

} // namespace
