// SPDX-License-Identifier: LGPL-2.1-or-later
// The longest output path the filter and its encoder take, in UTF-16 units or ANSI bytes, terminator not
// counted: on Windows MAX_PATH's 260 with its terminator, as the ANSI file functions take them; on Linux
// what the file system takes, PATH_MAX with its terminator, each name in it being the file system's to
// refuse past NAME_MAX.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
constexpr size_t kLongestPathName = MAX_PATH - 1;
#else
#include <climits>
constexpr size_t kLongestPathName = PATH_MAX - 1;
#endif

// The longest name IFileSinkFilter::SetFileName stores: on Windows MAX_PATH, one more than the file
// functions take, as the filter has always stored it; on Linux the longest path.
#ifdef _WIN32
constexpr size_t kLongestStoredName = MAX_PATH;
#else
constexpr size_t kLongestStoredName = kLongestPathName;
#endif
