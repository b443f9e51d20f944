// SPDX-License-Identifier: LGPL-2.1-or-later
// Preparing the place on disk for an output file when the application names it: an existing file of the name
// is deleted, read-only or not, and the missing directories of its path are created, so that the encoder
// output can later create the file without further checks. Paths are Windows paths in the ANSI code page.
#pragma once

#include "platform/win32.h"

// Deletes an existing file of the name and creates its missing directories. S_OK when the directory exists
// afterwards; E_FAIL when it could not be made; 123 (ERROR_INVALID_NAME, a bare non-negative value) for a
// null name or one that does not fit 260 ANSI bytes with its terminator, in which case nothing is touched.
HRESULT PrepareOutputPath(LPCWSTR name);

// Creates every missing level of a directory path below its root (a drive such as "C:", the server of a
// network path "\\server\...", or the first folder of a relative path). False for a null or empty path, a
// path with one leading backslash, a path with nothing beyond its root, or a level that cannot be created.
bool CreateDirectoryChain(LPCSTR directory);
