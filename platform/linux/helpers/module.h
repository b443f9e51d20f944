// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only module helpers that Win32 offers in other forms.
//
// An HMODULE here is the address at which the module's file is mapped, as on Windows, so every module of
// the process has one, whether LoadLibraryA loaded it or the program was linked against it. A module linked
// into the process at start (not loaded with LoadLibraryA) gets no DllMain calls; one that LoadLibraryA loads
// gets DLL_PROCESS_ATTACH and, at its last FreeLibrary, DLL_PROCESS_DETACH, if it exports
//     extern "C" DECLSPEC_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
// (Windows finds the entry point without an export; ELF offers none, so the export is the entry point).
// Modules it pulls in as link-time dependencies are not called, and nothing is called at process exit.
#pragma once

#include "platform/linux/sdk/types.h"

#include <string>

namespace platform {

// The module that holds an address (code or data), or null when no module of the process holds it. A module
// passes the address of one of its own functions to find its own handle, where Windows code would use the
// HINSTANCE that DllMain received or GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, ...).
HMODULE ModuleFromAddress(const void* address);

// The directory of the platform library's own file (links resolved), or empty when it cannot be found.
std::string PlatformDirectory();

} // namespace platform
