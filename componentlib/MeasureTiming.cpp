// SPDX-License-Identifier: LGPL-2.1-or-later
// OVMeasureTiming: measuring elapsed time with the performance counter, and showing or logging the result.
// The caller keeps the frequency and the start count between the starting and the ending call.
#include <cstdio>
#include <cstring>

#include "scrivane/ComponentLibrary.h"

namespace {

const char kLogFile[] = "C:\\OVMeasureTiming.ini";
const char kLogSection[] = "OVMeasureTiming";
constexpr size_t kLogKeySize = 1024; // bytes, terminator included

// Whole microseconds between start and now, truncated, of which the low 32 bits are reported. Split at the
// frequency so that the product cannot overflow, however long the measurement ran.
unsigned long ElapsedMicroseconds(LONGLONG start, LONGLONG now, LONGLONG frequency) {
    const LONGLONG perSecond = 1000000;
    LONGLONG counts = now - start;
    LONGLONG microseconds = counts / frequency * perSecond + counts % frequency * perSecond / frequency;
    return static_cast<unsigned long>(static_cast<ULONGLONG>(microseconds) & 0xFFFFFFFFu);
}

void ShowElapsed(const char* caption, unsigned long microseconds) {
    char text[128];
    std::snprintf(text, sizeof text, "Time taken = %lu micro-second", microseconds);
    MessageBoxA(nullptr, text, caption, MB_OK);
}

// Appends as much of label as fits into key (which holds used bytes of kLogKeySize), in whole characters.
void AppendCutLabel(char* key, size_t used, const char* label) {
    const size_t room = kLogKeySize - 1 - used;
    const char* end = label;
    while (*end != '\0') {
        const char* next = CharNextA(end);
        if (static_cast<size_t>(next - label) > room) {
            break;
        }
        end = next;
    }
    std::memcpy(key + used, label, static_cast<size_t>(end - label));
    key[used + static_cast<size_t>(end - label)] = '\0';
}

// One entry "<yyyymmdd h:m:s:ms> label" = "N micro-second", stamped with the system time (UTC). A label too
// long for the key is cut.
void LogElapsed(const char* label, unsigned long microseconds) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    char key[kLogKeySize];
    int used = std::snprintf(key, sizeof key, "<%04lu%02lu%02lu %lu:%lu:%lu:%lu> ",
                             static_cast<unsigned long>(now.wYear), static_cast<unsigned long>(now.wMonth),
                             static_cast<unsigned long>(now.wDay), static_cast<unsigned long>(now.wHour),
                             static_cast<unsigned long>(now.wMinute), static_cast<unsigned long>(now.wSecond),
                             static_cast<unsigned long>(now.wMilliseconds));
    AppendCutLabel(key, static_cast<size_t>(used), label);
    char value[32];
    std::snprintf(value, sizeof value, "%lu micro-second", microseconds);
    WritePrivateProfileStringA(kLogSection, key, value, kLogFile);
}

} // namespace

int __stdcall OVMeasureTiming(int mode, LARGE_INTEGER* frequency, LARGE_INTEGER* start,
                              unsigned long* elapsed, char const* caption, char const* label) {
    if (frequency == nullptr || start == nullptr) {
        return 0;
    }
    if (mode != 0) {
        if (!QueryPerformanceFrequency(frequency)) {
            return 0;
        }
        return QueryPerformanceCounter(start);
    }
    LARGE_INTEGER now;
    BOOL counted = QueryPerformanceCounter(&now);
    // A frequency that no starting call filled in cannot divide.
    if (!counted || frequency->QuadPart <= 0) {
        return 0;
    }
    unsigned long microseconds = ElapsedMicroseconds(start->QuadPart, now.QuadPart, frequency->QuadPart);
    if (elapsed != nullptr) {
        *elapsed = microseconds;
    }
    if (caption != nullptr) {
        ShowElapsed(caption, microseconds);
    }
    if (label != nullptr) {
        LogElapsed(label, microseconds);
    }
    return counted;
}
