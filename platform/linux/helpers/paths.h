// Linux-only: where Windows paths live on this machine. Z:\ is /, C:\ is the prefix's drive_c, another drive
// letter is the prefix's dosdevices/x: link, \\server\share\rest is the prefix's unc/server/share/rest, and a
// relative path is relative to the current directory.
#pragma once

#include <string>

namespace platform {

// The prefix directory ($SCRIVANE_PREFIX, else $XDG_DATA_HOME/scrivane, else ~/.local/share/scrivane),
// created with drive_c/, dosdevices/ and unc/ on first use.
const std::string& PrefixDirectory();

// A Windows path (either separator) as a host path. An empty result means the path names no place here
// (an unmapped drive letter, a malformed UNC name).
std::string HostPathFromWindows(const char* windowsPath);

// A host path as a Windows path: under the prefix's drive_c it is C:\..., anything else Z:\....
std::string WindowsPathFromHost(const std::string& hostPath);

}  // namespace platform
