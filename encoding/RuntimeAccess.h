// SPDX-License-Identifier: LGPL-2.1-or-later
// Access to the Windows Media Format runtime ("wmvcore.dll"): the module is loaded on first use and kept
// loaded for the life of the process; every creation looks its export up again.
#pragma once

#include "platform/wmsdk.h"

// The address of one export of the runtime. The module already loaded is used as it is, else it is loaded
// (and never freed). A loader failure is its Win32 error as an HRESULT (0x8007xxxx); an error number that is
// already negative passes unchanged, and a failure that left no error number is E_FAIL.
HRESULT LoadRuntimeExport(LPCSTR exportName, FARPROC* address);

// A new profile manager of the runtime; one reference for the caller.
HRESULT CreateProfileManager(IWMProfileManager** manager);

// A new writer of the runtime; one reference for the caller.
HRESULT CreateWriter(IWMWriter** writer);
