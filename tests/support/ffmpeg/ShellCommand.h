// SPDX-License-Identifier: LGPL-2.1-or-later
// Shell commands for the tests that judge files with FFmpeg's tools (ffprobe, ffmpeg): the one way they run a
// command and read what it prints. Linux only.
#pragma once

#include <string>

namespace shell {

// The text as one single-quoted shell word.
std::string Quote(const std::string& text);

// Runs a shell command and returns its standard output; *status gets its exit status, or -1 when it could not
// be started or did not exit (a signal).
std::string Capture(const std::string& command, int* status = nullptr);

// Runs a shell command with the test's own output streams; whether it exited with status 0.
bool Run(const std::string& command);

} // namespace shell
