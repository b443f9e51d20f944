// SPDX-License-Identifier: LGPL-2.1-or-later
// The one user-interface function the system needs.
#pragma once

#include "platform/linux/sdk/types.h"

#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ICONERROR 0x00000010
#define MB_ICONWARNING 0x00000030
#define MB_ICONINFORMATION 0x00000040
#define IDOK 1
#define IDCANCEL 2

extern "C" {
// On a terminal: shows caption and text and waits for the user to confirm. Without one: writes both to
// standard error and returns IDOK at once.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
}
