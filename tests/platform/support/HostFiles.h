// SPDX-License-Identifier: LGPL-2.1-or-later
// Test helpers for files named by Windows paths: where such a file lives on the host, and its whole text.
#pragma once

#include <string>

// The host path of a Windows path (the same text on Windows).
std::string HostPath(const std::string& windowsPath);

// The file's bytes; empty when it cannot be read.
std::string ReadText(const std::string& windowsPath);
void WriteText(const std::string& windowsPath, const std::string& text);
