// SPDX-License-Identifier: LGPL-2.1-or-later
// Text from the user or from a file (a name, a value) as a sentence shows it: bytes that are not printable
// UTF-8 (a Latin-1 file name, a control character) as \xNN, so that the message says exactly which bytes
// they were and the terminal prints nothing it would act on, and a long text cut, its length said.
#pragma once

#include <string>

namespace scrivane_encode {

// Printable UTF-8 as it is, every other byte as \xNN.
std::string Escaped(const std::string& bytes);

// Lines for the console, each kept whole: on Linux, where a file name is any bytes, Escaped line by line; on
// Windows as they are, since the console shows the ANSI code page that the names are in.
std::string ConsoleText(const std::string& lines);

// Escaped, and over 64 characters cut to its first 48 with "... (N characters)" after them.
std::string Shown(const std::string& text);

} // namespace scrivane_encode
