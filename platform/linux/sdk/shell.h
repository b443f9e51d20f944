// SPDX-License-Identifier: LGPL-2.1-or-later
// The shell's path functions (shlwapi) for the Linux target. They work on Windows path text, backslashes and all.
#pragma once

#include "platform/linux/sdk/types.h"

extern "C" {
BOOL WINAPI PathRemoveFileSpecA(LPSTR path);
LPSTR WINAPI PathAddBackslashA(LPSTR path);
BOOL WINAPI PathIsDirectoryA(LPCSTR path);
BOOL WINAPI PathIsFileSpecA(LPCSTR path);
LPSTR WINAPI PathCombineA(LPSTR target, LPCSTR directory, LPCSTR file);
BOOL WINAPI PathFileExistsA(LPCSTR path);
LPSTR WINAPI PathFindFileNameA(LPCSTR path);
LPSTR WINAPI PathFindExtensionA(LPCSTR path);
BOOL WINAPI PathIsRelativeA(LPCSTR path);
BOOL WINAPI PathIsUNCA(LPCSTR path);
}
