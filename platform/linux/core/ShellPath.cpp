// SPDX-License-Identifier: LGPL-2.1-or-later
// The shell's path functions on Windows path text. They step with CharNextA, so a multi-byte character is
// never split, and they treat only the backslash as a separator (PathFindFileNameA also takes '/'), exactly
// as the shell does; the text needs no file system except in PathIsDirectoryA and PathFileExistsA.
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/sdk/kernel.h"
#include "platform/linux/sdk/shell.h"

namespace {

bool HasDriveSpec(LPCSTR path) {
    return path[0] != 0 && path[1] == ':';
}

// The root that a path beginning with a backslash is joined to: "X:\", "\\server\share", "\" or nothing
// for a relative directory.
std::string RootOf(const std::string& directory) {
    if (directory.compare(0, 2, "\\\\") == 0) {
        const size_t serverEnd = directory.find('\\', 2);
        if (serverEnd == std::string::npos) {
            return directory;
        }
        return directory.substr(0, directory.find('\\', serverEnd + 1));
    }
    if (!directory.empty() && directory[0] == '\\') {
        return "\\";
    }
    if (HasDriveSpec(directory.c_str())) {
        return directory.substr(0, 2) + "\\";
    }
    return std::string();
}

// Removes ".\" and folds "name\.." away, never above the root, as the shell canonicalises: a "." at the
// very end stays, a network root is only its server (so ".." may remove the share), the trailing backslash
// stays, an empty path becomes "\" and a bare drive "X:" becomes "X:\".
std::string Canonicalize(const std::string& path) {
    std::string root;
    if (path.compare(0, 2, "\\\\") == 0) {
        const size_t serverEnd = path.find('\\', 2);
        root = serverEnd == std::string::npos ? path : path.substr(0, serverEnd + 1);
    } else if (!path.empty() && path[0] == '\\') {
        root = "\\";
    } else if (HasDriveSpec(path.c_str())) {
        root = path.substr(0, path.size() > 2 && path[2] == '\\' ? 3 : 2);
    }
    const std::string rest = path.substr(root.size());
    const bool trailing = !rest.empty() && rest.back() == '\\';
    std::vector<std::string> names;
    for (size_t begin = 0; begin < rest.size();) {
        size_t end = rest.find('\\', begin);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string name = rest.substr(begin, end - begin);
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (name != "." || end == rest.size()) {
            names.push_back(name);
        }
        begin = end + 1;
    }
    std::string result = root;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            result += '\\';
        }
        result += names[i];
    }
    if (trailing && !names.empty()) {
        result += '\\';
    }
    if (result.size() == 2 && result[1] == ':') {
        result += '\\';
    }
    return result.empty() ? "\\" : result;
}

} // namespace

extern "C" BOOL WINAPI PathRemoveFileSpecA(LPSTR path) {
    if (!path) {
        return FALSE;
    }
    // One or two leading backslashes are a root (a rooted path, a network name) and always stay.
    LPSTR scan = path;
    if (*scan == '\\') {
        ++scan;
        if (*scan == '\\') {
            ++scan;
        }
    }
    LPSTR cut = scan;
    while (*scan) {
        if (*scan == '\\') {
            cut = scan;
        } else if (*scan == ':') {
            // A drive's root keeps its backslash.
            cut = scan + 1;
            if (scan[1] == '\\') {
                cut = ++scan + 1;
            }
        }
        scan = CharNextA(scan);
    }
    if (*cut == 0) {
        return FALSE;
    }
    *cut = 0;
    return TRUE;
}

extern "C" LPSTR WINAPI PathAddBackslashA(LPSTR path) {
    if (!path) {
        return nullptr;
    }
    const size_t length = std::strlen(path);
    if (length >= MAX_PATH) {
        return nullptr;
    }
    LPSTR end = path + length;
    if (length == 0 || end[-1] == '\\') {
        return end;
    }
    // The result with its terminator must still fit a MAX_PATH buffer.
    if (length + 2 > MAX_PATH) {
        return nullptr;
    }
    *end++ = '\\';
    *end = 0;
    return end;
}

extern "C" BOOL WINAPI PathIsDirectoryA(LPCSTR path) {
    if (!path) {
        return FALSE;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FALSE;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY;
}

extern "C" BOOL WINAPI PathIsFileSpecA(LPCSTR path) {
    if (!path) {
        return FALSE;
    }
    for (LPCSTR scan = path; *scan; scan = CharNextA(scan)) {
        if (*scan == '\\' || *scan == ':') {
            return FALSE;
        }
    }
    return TRUE;
}

extern "C" LPSTR WINAPI PathCombineA(LPSTR target, LPCSTR directory, LPCSTR file) {
    if (!target) {
        return nullptr;
    }
    if (!directory && !file) {
        target[0] = 0;
        return nullptr;
    }
    std::string combined;
    const bool noDirectory = !directory || !*directory;
    if (!file || !*file) {
        combined = directory;
    } else if (noDirectory || !PathIsRelativeA(file)) {
        if (noDirectory || file[0] != '\\' || PathIsUNCA(file)) {
            combined = file;
        } else {
            // "\name" joins the directory's root.
            combined = RootOf(directory);
            if (!combined.empty() && combined.back() != '\\') {
                combined += '\\';
            }
            combined += file + 1;
        }
    } else {
        combined = directory;
        if (combined.back() != '\\') {
            combined += '\\';
        }
        combined += file;
    }
    if (combined.size() >= MAX_PATH) {
        target[0] = 0;
        return nullptr;
    }
    const std::string canonical = Canonicalize(combined);
    std::memcpy(target, canonical.c_str(), canonical.size() + 1);
    return target;
}

extern "C" BOOL WINAPI PathFileExistsA(LPCSTR path) {
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

extern "C" LPSTR WINAPI PathFindFileNameA(LPCSTR path) {
    if (!path) {
        return nullptr;
    }
    // The name follows the last separator that has a name after it, so "C:\dir\" gives "dir\".
    LPCSTR name = path;
    for (LPCSTR scan = path; *scan; scan = CharNextA(scan)) {
        const bool separator = *scan == '\\' || *scan == '/' || *scan == ':';
        if (separator && scan[1] != 0 && scan[1] != '\\' && scan[1] != '/') {
            name = scan + 1;
        }
    }
    return const_cast<LPSTR>(name);
}

extern "C" LPSTR WINAPI PathFindExtensionA(LPCSTR path) {
    if (!path) {
        return nullptr;
    }
    // A backslash or a space after the last dot means the dot was not the start of an extension.
    LPCSTR dot = nullptr;
    LPCSTR scan = path;
    for (; *scan; scan = CharNextA(scan)) {
        if (*scan == '\\' || *scan == ' ') {
            dot = nullptr;
        } else if (*scan == '.') {
            dot = scan;
        }
    }
    return const_cast<LPSTR>(dot ? dot : scan);
}

extern "C" BOOL WINAPI PathIsRelativeA(LPCSTR path) {
    if (!path || !*path) {
        return TRUE;
    }
    return path[0] != '\\' && !HasDriveSpec(path);
}

extern "C" BOOL WINAPI PathIsUNCA(LPCSTR path) {
    // The shell takes every name that begins with two backslashes for a network name, \\?\ names included.
    return path && path[0] == '\\' && path[1] == '\\';
}
