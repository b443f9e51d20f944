// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading and writing whole test files through the C library at their host paths.
#include "tests/platform/support/HostFiles.h"

#include <cstdio>

#ifndef _WIN32
#include "platform/linux/helpers/paths.h"
#endif

// Both helpers below pass their path through here, so callers name files by Windows path on either
// target and only the Linux build translates it.
std::string HostPath(const std::string& windowsPath) {
#ifdef _WIN32
    return windowsPath;
#else
    return platform::HostPathFromWindows(windowsPath.c_str());
#endif
}

std::string ReadText(const std::string& windowsPath) {
    std::string text;
    if (FILE* file = std::fopen(HostPath(windowsPath).c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        // fread returns 0 at end of file and on a read error alike, so a failed read yields the
        // bytes gathered so far.
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return text;
}

void WriteText(const std::string& windowsPath, const std::string& text) {
    // "wb" empties an existing file before writing, and binary mode keeps Windows from turning \n
    // into \r\n.
    if (FILE* file = std::fopen(HostPath(windowsPath).c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}
