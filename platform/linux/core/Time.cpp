// SPDX-License-Identifier: LGPL-2.1-or-later
// Time: the performance counter, system and local time, the tick count and Sleep.
//
// The performance counter runs at 10 MHz, in 100-nanosecond units like media times, from the monotonic
// clock; the tick count is milliseconds since boot, suspended time included as on Windows, and wraps after
// 49.7 days as a DWORD does.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/sdk/kernel.h"

namespace {

const LONGLONG counterFrequency = 10000000;

void ToSystemTime(const tm& broken, long nanoseconds, LPSYSTEMTIME time) {
    time->wYear = static_cast<WORD>(broken.tm_year + 1900);
    time->wMonth = static_cast<WORD>(broken.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(broken.tm_wday);
    time->wDay = static_cast<WORD>(broken.tm_mday);
    time->wHour = static_cast<WORD>(broken.tm_hour);
    time->wMinute = static_cast<WORD>(broken.tm_min);
    time->wSecond =
        static_cast<WORD>(broken.tm_sec == 60 ? 59 : broken.tm_sec); // no leap second in SYSTEMTIME
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

} // namespace

extern "C" BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * counterFrequency + now.tv_nsec / 100;
    return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = counterFrequency;
    return TRUE;
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME time) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm broken;
    gmtime_r(&now.tv_sec, &broken);
    ToSystemTime(broken, now.tv_nsec, time);
}

extern "C" void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm broken;
    localtime_r(&now.tv_sec, &broken);
    ToSystemTime(broken, now.tv_nsec, time);
}

extern "C" DWORD WINAPI GetTickCount() {
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    const ULONGLONG milliseconds = static_cast<ULONGLONG>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<DWORD>(milliseconds);
}

extern "C" void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield(); // Windows gives up the rest of the time slice
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) {
            pause();
        }
    }
    timespec duration = {static_cast<time_t>(milliseconds / 1000),
                         static_cast<long>(milliseconds % 1000) * 1000000};
    timespec remaining;
    while (nanosleep(&duration, &remaining) != 0 && errno == EINTR) {
        duration = remaining;
    }
}
