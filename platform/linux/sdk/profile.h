// SPDX-License-Identifier: LGPL-2.1-or-later
// INI-file (profile) functions for the Linux target.
#pragma once

#include "platform/linux/sdk/types.h"

extern "C" {
// Declares reading and writing of INI entries addressed by file name, section and key, with C
// linkage and the Win32 signatures so that Windows callers compile unchanged.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                                      LPCSTR fileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR fileName);
}
