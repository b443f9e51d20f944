// SPDX-License-Identifier: LGPL-2.1-or-later
// Preparing the place on disk for an output file when a run starts: the missing directories of its path are
// created and an old read-only file of the name is deleted, so that the runtime's writer can open the file
// (it replaces the contents of a writable one in place). Naming the file touches nothing. Paths are Windows
// paths in the ANSI code page, with backslashes or slashes, of at most kLongestPathName bytes (PathLimits.h):
// 259 on Windows, what the file system takes on Linux.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// Creates the missing directories of the name and deletes an old read-only file of it. S_OK when the
// directory exists afterwards; E_FAIL when it could not be made; HRESULT_FROM_WIN32(ERROR_INVALID_NAME) for
// a null name or one longer than kLongestPathName ANSI bytes, in which case nothing is touched.
// A failure puts one sentence naming the path into `cause`. A name rooted without a drive ("\dir\x.wma",
// or "/dir/x.wma" on Linux) is taken on the drive of the current directory, as the file functions take it.
// `madeFolders` (when given) receives the folders made, outermost first.
HRESULT PrepareOutputPath(LPCWSTR name, std::string* cause, std::vector<std::string>* madeFolders = nullptr);

// Creates every missing level of a directory path below its root (a drive such as "C:", the server of a
// network path "\\server\...", or the first folder of a relative path). False for a null or empty path, a
// path with one leading backslash, a path with nothing beyond its root, or a level that cannot be created;
// `failedLevel` (when given) then receives the level that could not be made, empty when none was tried, and
// the levels this call made before it are removed again.
// `made` (when given) receives the levels made, outermost first.
bool CreateDirectoryChain(LPCSTR directory, std::string* failedLevel = nullptr,
                          std::vector<std::string>* made = nullptr);
