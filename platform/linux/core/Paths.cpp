// SPDX-License-Identifier: LGPL-2.1-or-later
// Where Windows paths live on this machine (see paths.h), and the functions that turn a path into a full
// Windows path: GetFullPathNameA, GetCurrentDirectoryA and GetTempPathA.
//
// Full paths are resolved by their text, as Windows resolves them: "." and ".." are removed, ".." never
// climbs above a drive root or a \\server\share root, and both separators are accepted. Windows also drops
// trailing dots and spaces from a name; that is not done here, since Linux names may end in them.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Win32Guard.h"
#include "core/PrivateFiles.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/helpers/paths.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return parts;
        }
        begin = end + 1;
    }
}

// Applies the names of a relative path to a list of names: "." and empty names are dropped, ".." removes
// the last name if there is one.
void AppendNames(std::vector<std::string>& names, const std::string& relative, char separator) {
    for (std::string& name : Split(relative, separator)) {
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        names.push_back(std::move(name));
    }
}

std::string Join(const std::vector<std::string>& names, char separator) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += name;
    }
    return joined;
}

// An absolute host path with "." and ".." resolved by text, without a trailing slash (except "/").
std::string NormalHostPath(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        const std::unique_ptr<char, decltype(&std::free)> directory(getcwd(nullptr, 0), &std::free);
        absolute = std::string(directory ? directory.get() : "/") + "/" + path;
    }
    std::vector<std::string> names;
    AppendNames(names, absolute, '/');
    return "/" + Join(names, '/');
}

bool IsUnder(const std::string& path, const std::string& directory) {
    return path == directory ||
           (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
            path[directory.size()] == '/');
}

std::string ComputePrefix() {
    if (const char* prefix = std::getenv("SCRIVANE_PREFIX"); prefix && *prefix) {
        return NormalHostPath(prefix);
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        return NormalHostPath(std::string(data) + "/scrivane");
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir ? user->pw_dir : "/tmp";
    }
    return NormalHostPath(std::string(home) + "/.local/share/scrivane");
}

// A full Windows path split into its root ("C:\", "\\server\share") and the names below it.
struct WindowsPath {
    std::string root;
    std::vector<std::string> names;
    bool trailingSeparator = false;

    std::string Text() const {
        std::string text = root;
        const std::string below = Join(names, '\\');
        if (!below.empty() && text.back() != '\\') {
            text += '\\';
        }
        text += below;
        if (trailingSeparator && !names.empty()) {
            text += '\\';
        }
        return text;
    }
};

// The current directory as a Windows path; its root is "C:\" or "Z:\".
WindowsPath CurrentDirectory() {
    const std::string text = platform::WindowsPathFromHost(NormalHostPath("."));
    WindowsPath current;
    current.root = text.substr(0, 3);
    AppendNames(current.names, text.substr(3), '\\');
    return current;
}

bool SameDrive(const std::string& a, const std::string& b) {
    return std::toupper(static_cast<unsigned char>(a[0])) == std::toupper(static_cast<unsigned char>(b[0]));
}

bool IsDriveSpec(const std::string& text) {
    return text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

// The full Windows path of a path, or false for text that names no file system path (a device name).
bool FullWindowsPath(const char* path, WindowsPath& full) {
    std::string text = path;
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    if (text.compare(0, 8, "\\\\?\\UNC\\") == 0) {
        text = "\\\\" + text.substr(8);
    } else if (text.compare(0, 4, "\\\\?\\") == 0) {
        text = text.substr(4);
    } else if (text.compare(0, 4, "\\\\.\\") == 0) {
        return false;
    }
    std::string relative;
    if (text.compare(0, 2, "\\\\") == 0) {
        // \\server\share is the root; nothing below it may climb out of it.
        const size_t serverEnd = text.find('\\', 2);
        const size_t shareEnd = serverEnd == std::string::npos ? serverEnd : text.find('\\', serverEnd + 1);
        full.root = text.substr(0, shareEnd);
        relative = shareEnd == std::string::npos ? "" : text.substr(shareEnd);
    } else if (IsDriveSpec(text)) {
        // The drive letter keeps the case it was given, as in Windows' full paths.
        full.root = text.substr(0, 2) + "\\";
        relative = text.substr(2);
        if (relative.empty() || relative[0] != '\\') {
            // A drive-relative path is relative to the current directory when that is on the same drive.
            WindowsPath current = CurrentDirectory();
            if (SameDrive(current.root, full.root)) {
                full.names = current.names;
            }
        }
    } else {
        WindowsPath current = CurrentDirectory();
        full.root = current.root;
        if (text.empty() || text[0] != '\\') {
            full.names = current.names;
        }
        relative = text;
    }
    AppendNames(full.names, relative, '\\');
    full.trailingSeparator = !relative.empty() && relative.back() == '\\';
    return true;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// Copies a result to a caller's buffer by the rule of the Get*Path* functions: the length without the
// terminator when it fits, else the size needed with the terminator and the buffer untouched.
DWORD CopyOut(const std::string& text, DWORD length, LPSTR buffer) {
    if (!buffer || length <= text.size()) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace

namespace platform {

// Both never destroyed: atexit handlers and other threads may still call the registry during exit.
const std::string& PrefixDirectory() {
    static const std::string* prefix = [] {
        auto* directory = new std::string(ComputePrefix());
        MakeDirectoryWithMode(*directory, kPrivateDirectoryMode);
        for (const char* child : {"/drive_c", "/dosdevices", "/unc"}) {
            MakeDirectoryWithMode(*directory + child, 0777);
        }
        return directory;
    }();
    return *prefix;
}

const std::string& PrefixRefusal() {
    static const std::string* refusal = new std::string([] {
        const std::string& directory = PrefixDirectory();
        struct stat status;
        if (stat(directory.c_str(), &status) != 0 || IsTrustedOwner(status.st_uid)) {
            return std::string();
        }
        if (const char* trust = std::getenv("SCRIVANE_TRUST_PREFIX"); trust && std::strcmp(trust, "1") == 0) {
            return std::string();
        }
        const passwd* owner = getpwuid(status.st_uid);
        const std::string who =
            owner && owner->pw_name ? std::string(owner->pw_name) : "uid " + std::to_string(status.st_uid);
        const std::string text =
            "the prefix " + directory + " belongs to another user (" + who +
            "), who could change what this program loads: its registry and drives are not "
            "used (SCRIVANE_TRUST_PREFIX=1 uses it anyway)";
        NoteOnce(text);
        return text;
    }());
    return *refusal;
}

std::string HostPathFromWindows(const char* windowsPath) {
    WindowsPath full;
    if (!windowsPath || !*windowsPath || !FullWindowsPath(windowsPath, full)) {
        return std::string();
    }
    std::string base;
    // Every root but Z: (a drive letter or a \\server\share) lives in the prefix.
    if (!SameDrive(full.root, "Z") && !PrefixRefusal().empty()) {
        return std::string();
    }
    if (full.root.compare(0, 2, "\\\\") == 0) {
        const std::vector<std::string> parts = Split(full.root.substr(2), '\\');
        if (parts.size() != 2 || !IsPlainName(parts[0]) || !IsPlainName(parts[1])) {
            return std::string();
        }
        base = PrefixDirectory() + "/unc/" + parts[0] + "/" + parts[1];
    } else if (SameDrive(full.root, "Z")) {
        base = "";
    } else if (SameDrive(full.root, "C")) {
        base = PrefixDirectory() + "/drive_c";
    } else {
        base = PrefixDirectory() + "/dosdevices/" +
               static_cast<char>(std::tolower(static_cast<unsigned char>(full.root[0]))) + ":";
        struct stat link;
        if (lstat(base.c_str(), &link) != 0) {
            return std::string();
        }
    }
    std::string host = base;
    for (const std::string& name : full.names) {
        host += "/" + name;
    }
    if (host.empty() || (full.trailingSeparator && !full.names.empty())) {
        host += '/';
    }
    return host;
}

std::string RealPath(const std::string& hostPath) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(hostPath.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string WindowsPathFromHost(const std::string& hostPath) {
    const std::string path = NormalHostPath(hostPath);
    std::vector<std::string> driveC = {PrefixDirectory() + "/drive_c"};
    if (std::string resolved = RealPath(driveC[0]); !resolved.empty()) {
        driveC.push_back(std::move(resolved));
    }
    for (const std::string& drive : driveC) {
        if (IsUnder(path, drive)) {
            std::string below = path.substr(drive.size());
            for (char& c : below) {
                if (c == '/') {
                    c = '\\';
                }
            }
            return "C:\\" + (below.empty() ? below : below.substr(1));
        }
    }
    std::string text = "Z:" + path;
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

} // namespace platform

extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR path, DWORD length, LPSTR buffer, LPSTR* filePart) {
    return platform::GuardedWin32<DWORD>(0, [&]() -> DWORD {
        if (!path) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        WindowsPath full;
        if (!*path || !FullWindowsPath(path, full)) {
            SetLastError(ERROR_INVALID_NAME);
            return 0;
        }
        const std::string text = full.Text();
        const DWORD result = CopyOut(text, length, buffer);
        if (filePart && result == text.size()) {
            // A path that ends in a separator or is only a root has no file part.
            *filePart = full.names.empty() || text.back() == '\\' ? nullptr : buffer + text.rfind('\\') + 1;
        }
        return result;
    });
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD length, LPSTR buffer) {
    return platform::GuardedWin32<DWORD>(
        0, [&]() -> DWORD { return CopyOut(CurrentDirectory().Text(), length, buffer); });
}

extern "C" DWORD WINAPI GetTempPathA(DWORD length, LPSTR buffer) {
    return platform::GuardedWin32<DWORD>(0, [&]() -> DWORD {
        const char* temp = std::getenv("TMPDIR");
        std::string text = platform::WindowsPathFromHost(temp && temp[0] == '/' ? temp : "/tmp");
        if (text.back() != '\\') {
            text += '\\';
        }
        return CopyOut(text, length, buffer);
    });
}
