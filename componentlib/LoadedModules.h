// SPDX-License-Identifier: LGPL-2.1-or-later
// LoadedModules: the process-wide list of component modules that OVCreateInstance loaded, one entry for each
// instance created. Guarded by a re-entrant lock, so that instantiation and unloading on several threads
// never corrupt it, and a component that instantiates from inside DllCanUnloadNow does not deadlock.
#pragma once

#include "platform/win32.h"

namespace componentlib {

// Appends one entry; false when the list cannot grow.
bool RememberLoadedModule(HMODULE module);

// For each entry from first to last: a module that exports "DllCanUnloadNow" and answers S_OK is released
// once and its entry removed; every other entry stays.
void FreeUnusedModules();

} // namespace componentlib
