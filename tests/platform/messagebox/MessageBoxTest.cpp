// SPDX-License-Identifier: LGPL-2.1-or-later
// MessageBoxA on Linux: without a terminal it reports on standard error and returns at once; on a terminal
// (a pseudo-terminal here) it shows its text and waits for the answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/platform/support/ChildProcess.h"
#include "platform/win32.h"

namespace {

// Child: shows one box with the buttons of its argument and exits with the answer.
int ShowMessageBox(const std::vector<std::string>& args) {
    // The argument arrives as decimal text, so the parent's UINT goes through std::to_string and
    // back through atoi. The box's answer becomes the exit code that ExitCodeOf later reads.
    return MessageBoxA(nullptr, "the text", "the caption", static_cast<UINT>(std::atoi(args.at(0).c_str())));
}
// The name must match the string that ExecMessageBoxChild passes after --child.
CHILD_PROCESS_MAIN("message-box", ShowMessageBox);

// Replaces the forked process with a new run of this same test binary, so the box is shown by a
// clean process and not by a copy of the running test. Control never comes back to the caller.
[[noreturn]] void ExecMessageBoxChild(UINT type) {
    const std::string buttons = std::to_string(type);
    execl("/proc/self/exe", "/proc/self/exe", "--child", "message-box", buttons.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 matches neither IDOK nor IDCANCEL, so the test fails.
    _exit(127);
}

// Everything readable from fd until it closes or nothing comes for five seconds.
std::string ReadUntilQuiet(int fd, const char* until = nullptr) {
    std::string text;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The five seconds start again with each chunk. A timeout and a poll error both end the
        // reading with what has come so far.
        if (poll(&ready, 1, 5000) <= 0) {
            return text;
        }
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // Linux reports a closed pseudo-terminal as a read error and a closed pipe as zero bytes,
        // so both count as the end.
        if (got <= 0) {
            return text;
        }
        text.append(chunk, static_cast<size_t>(got));
        // The whole text is searched, not just the new chunk, because the marker may be split
        // between two reads.
        if (until && text.find(until) != std::string::npos) {
            return text;
        }
    }
}

// Blocks until the child ends. A child killed by a signal, or a failed wait, gives -1, which no
// expected answer equals.
int ExitCodeOf(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MessageBoxTest, WithoutATerminalWritesToStandardErrorAndReturnsOk) {
    int errors[2];
    ASSERT_EQ(0, pipe(errors));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(errors[1], STDERR_FILENO);
        ExecMessageBoxChild(MB_OKCANCEL);
    }
    // The parent's copy of the write end has to go, or the pipe would stay open after the child's
    // exit and the read would run into its timeout.
    close(errors[1]);
    const std::string written = ReadUntilQuiet(errors[0]);
    close(errors[0]);
    EXPECT_EQ(IDOK, ExitCodeOf(pid));
    EXPECT_EQ("the caption: the text\n", written);
}

TEST(MessageBoxTest, OnATerminalWaitsForTheAnswer) {
    const struct Case {
        const char* label;
        UINT type;
        const char* typed;
        int expected;
    } cases[] = {
        {"OK box, Enter", MB_OK, "\n", IDOK},
        {"OK box, anything", MB_OK, "x\n", IDOK},
        {"OK/Cancel box, Enter", MB_OKCANCEL, "\n", IDOK},
        {"OK/Cancel box, c", MB_OKCANCEL, "c\n", IDCANCEL},
    };
    for (const Case& test : cases) {
        int terminal = -1;
        // The child gets the new pseudo-terminal as its standard input, output and error; the
        // parent keeps the other side in terminal.
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ExecMessageBoxChild(test.type);
        }
        // The prompt ends in "] ", so the answer is typed only once the box is waiting for it.
        const std::string shown = ReadUntilQuiet(terminal, "] ");
        EXPECT_NE(std::string::npos, shown.find("the caption")) << test.label << ": " << shown;
        EXPECT_NE(std::string::npos, shown.find("the text")) << test.label;
        ASSERT_EQ(static_cast<ssize_t>(std::strlen(test.typed)),
                  write(terminal, test.typed, std::strlen(test.typed)));
        EXPECT_EQ(test.expected, ExitCodeOf(pid)) << test.label;
        // Closed only after the child has been waited for, since closing this side earlier would
        // hang up the child's terminal while it may still be reading.
        close(terminal);
    }
}

} // namespace
