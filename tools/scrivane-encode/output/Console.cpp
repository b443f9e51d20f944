// SPDX-License-Identifier: LGPL-2.1-or-later
// Terminal handling for scrivane-encode on both targets.
#include "tools/scrivane-encode/output/Console.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace scrivane_encode {

namespace {

// Steady clock, so setting the system time cannot disturb the line; only the difference between
// two readings means anything.
int64_t NowTicks() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool StandardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

std::string FormatDuration(double seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    // Rounded to whole tenths before the split, so that a carry reaches the minutes: 59.96 becomes
    // 600 tenths and prints as "1:00.0", not "0:60.0".
    const long long tenths = static_cast<long long>(seconds * 10 + 0.5);
    const long long hours = tenths / 36000;
    const long long minutes = tenths / 600 % 60;
    const double secs = double(tenths % 600) / 10;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof(text), "%lld:%02lld:%04.1f", hours, minutes, secs);
    } else {
        std::snprintf(text, sizeof(text), "%lld:%04.1f", minutes, secs);
    }
    return text;
}

std::string FormatSize(uint64_t bytes) {
    char text[48];
    // The unit follows the exact count, before rounding: 1023 stays "1023 bytes", while 1536
    // becomes "2 KiB".
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof(text), "%.1f MiB", double(bytes) / (1024 * 1024));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof(text), "%.0f KiB", double(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

ProgressLine::ProgressLine(double totalSeconds) : totalSeconds_(totalSeconds), startTicks_(NowTicks()) {}

void ProgressLine::Update(double encodedSeconds) {
    const int64_t now = NowTicks();
    // The first call draws whatever the time, since lastDrawTicks_ holds no real reading until
    // drawn_ is set.
    if (drawn_ && now - lastDrawTicks_ < 250) {
        return;
    }
    Draw(encodedSeconds, now);
}

void ProgressLine::Complete(double encodedSeconds) {
    // Skips the 250 ms limit, so the last state is shown. A known total replaces encodedSeconds,
    // which may fall short of it and leave the line below 100%.
    if (drawn_) {
        Draw(totalSeconds_ > 0 ? totalSeconds_ : encodedSeconds, NowTicks());
    }
    Finish();
}

void ProgressLine::Draw(double encodedSeconds, int64_t now) {
    lastDrawTicks_ = now;
    drawn_ = true;
    const double elapsed = double(now - startTicks_) / 1000;
    // Within the first millisecond elapsed is 0; speed then stays 0 and the time left shows as
    // dashes.
    const double speed = elapsed > 0 ? encodedSeconds / elapsed : 0;
    if (totalSeconds_ > 0) {
        // Capped because the audio may outrun the stated total; otherwise the percentage would
        // pass 100. With 60 of 180 seconds encoded in 5, speed is 12 and 10 seconds are left.
        const double done = encodedSeconds > totalSeconds_ ? totalSeconds_ : encodedSeconds;
        // The time left assumes the speed so far holds.
        const std::string left = speed > 0 ? FormatDuration((totalSeconds_ - done) / speed) : "-:--.-";
        // The carriage return overwrites the previous line, and the trailing spaces cover what a
        // longer one left.
        std::fprintf(stderr, "\r%5.1f%%  %s elapsed  %s left  %.1fx real time   ", 100 * done / totalSeconds_,
                     FormatDuration(elapsed).c_str(), left.c_str(), speed);
    } else {
        std::fprintf(stderr, "\r%s encoded  %s elapsed  %.1fx real time   ",
                     FormatDuration(encodedSeconds).c_str(), FormatDuration(elapsed).c_str(), speed);
    }
    std::fflush(stderr);
}

void ProgressLine::Finish() {
    // Clearing drawn_ makes a second call harmless, so Finish after Complete adds no blank line.
    if (drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
    }
}

} // namespace scrivane_encode
