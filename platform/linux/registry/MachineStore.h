// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: where HKEY_LOCAL_MACHINE lives. On Windows one machine registry serves every user, and only an
// administrator writes it; here an installed tree has a machine store for that (/var/lib/scrivane for the
// Debian package), which root writes and every user reads, so a filter registered at install serves every
// user. HKEY_CURRENT_USER stays in the user's prefix.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The modes of the shared machine store: its folder and files are written by their owner, read by all.
constexpr mode_t kMachineStoreDirectoryMode = 0755;
constexpr mode_t kMachineStoreFileMode = 0644;

// Where the machine store file lies, once per process:
//   - with $SCRIVANE_PREFIX set, in that prefix, so tests and portable use keep both roots in one folder;
//   - else in the installed tree's machine store, SCRIVANE_MACHINE_STORE_FROM_MODULES relative to the
//     platform library's own folder (so a tree moved as a whole keeps its store), when that folder exists;
//   - else (a tree that was never installed, such as the build tree) in the user's prefix.
struct MachineStorePlace {
    std::string directory;
    bool shared = false;  // a machine-wide folder outside the prefix: its files are made readable by all
    std::string refusal;  // why the shared folder may not be used (said once on standard error), or empty
};
const MachineStorePlace& MachineStore();

} // namespace platform
