// SPDX-License-Identifier: LGPL-2.1-or-later
// Wide text in the ANSI code page, the one file names and registry strings are in. On Linux a file name is
// any bytes, and the code page gives each back unchanged.
#pragma once

#include <string>

#include "platform/win32.h"

// The ANSI form of zero-terminated wide text; empty for null, for empty text and for text that does not
// convert.
inline std::string AnsiFromWide(LPCWSTR text) {
    if (text == nullptr) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return std::string();
    }
    std::string ansi(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, &ansi[0], size, nullptr, nullptr) != size) {
        return std::string();
    }
    ansi.resize(static_cast<size_t>(size - 1));
    return ansi;
}
