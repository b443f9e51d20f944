// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: where Windows paths live on this machine. Z:\ is /, C:\ is the prefix's drive_c, another drive
// letter is the prefix's dosdevices/x: link, \\server\share\rest is the prefix's unc/server/share/rest, and a
// relative path is relative to the current directory.
#pragma once

#include <string>

namespace platform {

// The prefix directory ($SCRIVANE_PREFIX, else $XDG_DATA_HOME/scrivane, else ~/.local/share/scrivane),
// made on first use (0700, whatever the umask) with drive_c/, dosdevices/ and unc/.
const std::string& PrefixDirectory();

// Why the prefix may not be used, or empty when it may: a prefix owned by another user than this process's
// user or root is refused (said once on standard error), unless SCRIVANE_TRUST_PREFIX=1, since its owner
// could change the registry and the modules it names. Then the registry refuses access and the paths in the
// prefix (C:, the other drive letters, \\server\share) name no place.
const std::string& PrefixRefusal();

// A Windows path (either separator) as a host path. An empty result means the path names no place here
// (an unmapped drive letter, a malformed UNC name).
std::string HostPathFromWindows(const char* windowsPath);

// The host path with every link resolved (realpath), or empty when it cannot be resolved.
std::string RealPath(const std::string& hostPath);

// A host path as a Windows path: under the prefix's drive_c it is C:\..., anything else Z:\....
std::string WindowsPathFromHost(const std::string& hostPath);

}  // namespace platform
