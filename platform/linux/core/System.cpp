// SPDX-License-Identifier: LGPL-2.1-or-later
// Debugger output and the version of the system.
//
// The version reported is a fixed Windows 7 SP1 (NT 6.1, build 7601): the version whose behaviour this
// platform follows, and the one the Windows build targets (_WIN32_WINNT 0x0601).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/sdk/kernel.h"

namespace {
const DWORD majorVersion = 6;
const DWORD minorVersion = 1;
const DWORD buildNumber = 7601;

// The fields that OSVERSIONINFOEXA adds after the plain record.
struct VersionExtension {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
const WORD suiteSingleUserTerminalServices = 0x0100;
const BYTE productWorkstation = 1;
} // namespace

extern "C" void WINAPI OutputDebugStringA(LPCSTR text) {
    const char* setting = std::getenv("SCRIVANE_DEBUG_OUTPUT");
    if (setting && *setting && text) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Windows takes the plain record and the longer OSVERSIONINFOEXA that begins with it, no other size.
    const DWORD extendedSize = sizeof(OSVERSIONINFOA) + sizeof(VersionExtension);
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != extendedSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = majorVersion;
    info->dwMinorVersion = minorVersion;
    info->dwBuildNumber = buildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 1");
    if (info->dwOSVersionInfoSize == extendedSize) {
        const VersionExtension extension = {1, 0, suiteSingleUserTerminalServices, productWorkstation, 0};
        std::memcpy(reinterpret_cast<BYTE*>(info) + sizeof(OSVERSIONINFOA), &extension, sizeof extension);
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetVersion() {
    return (buildNumber << 16) | (minorVersion << 8) | majorVersion;
}
