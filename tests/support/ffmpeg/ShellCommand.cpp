// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/ffmpeg/ShellCommand.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace shell {

// Quotes text for the shell and runs commands, either collecting their output or only reporting
// success.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // An apostrophe closes the quotes, adds an escaped one and reopens them: it's becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Capture(const std::string& command, int* status) {
    std::string text;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status) {
            *status = -1;
        }
        return text;
    }
    char buffer[65536];
    // Appending by length keeps zero bytes, which raw audio contains. Reading to the end before
    // pclose keeps the command from blocking on a full pipe.
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        text.append(buffer, got);
    }
    const int raw = pclose(pipe);
    if (status) {
        *status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return text;
}

bool Run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

} // namespace shell
