// SPDX-License-Identifier: LGPL-2.1-or-later
// MessageBoxA for a program without windows. On a terminal (standard input and standard error both one) it
// shows the caption and text and waits for the user to confirm; otherwise it writes both to standard error
// and answers IDOK at once, so that tests and services never wait for a user who is not there.
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/linux/helpers/FileDescriptor.h"
#include "platform/linux/sdk/user.h"

namespace {

constexpr UINT kButtonsMask = 0x0000000F;

// One line from standard input, without its end; false at the end of input.
bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        char c;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
}

} // namespace

extern "C" int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    static std::mutex* lock = new std::mutex; // one box at a time, as a modal box; never destroyed
    std::lock_guard<std::mutex> guard(*lock);
    const std::string shownCaption = caption ? caption : "Error"; // Windows' caption when none is given
    const std::string shownText = text ? text : "";
    // What standard error does not take is lost with it; the box answers all the same.
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) {
        const std::string line = shownCaption + ": " + shownText + "\n";
        platform::WriteAll(STDERR_FILENO, line.data(), line.size());
        return IDOK;
    }
    const bool offersCancel = (type & kButtonsMask) == MB_OKCANCEL;
    const std::string box = "\n" + shownCaption + "\n\n" + shownText + "\n\n" +
                            (offersCancel ? "[Enter: OK, c and Enter: Cancel] " : "[Enter: OK] ");
    platform::WriteAll(STDERR_FILENO, box.data(), box.size());
    std::string answer;
    const bool answered = ReadLine(answer);
    if (offersCancel && (!answered || answer == "c" || answer == "C")) {
        return IDCANCEL; // closing the input is closing the box, which is Cancel where there is one
    }
    return IDOK;
}
