// SPDX-License-Identifier: LGPL-2.1-or-later
// The profile (INI-file) functions with Windows' rules for names, lists, buffer sizes and errors.
//
// A file name without a directory lives in the Windows directory (the prefix's drive_c/windows), as on
// Windows; any other name is a Windows path. Reading takes no lock: a write replaces the file at once
// (written to a temporary file beside it, then renamed over it), so a reader sees the old text or the new,
// and a crash never leaves half a file. Writers lock the file's directory around their read-modify-write,
// so two processes writing the same file lose neither's entry.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Win32Guard.h"
#include "core/PrivateFiles.h"
#include "platform/linux/helpers/FileDescriptor.h"
#include "profile/ProfileDocument.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/helpers/paths.h"
#include "platform/linux/sdk/profile.h"

namespace {

using platform::FileDescriptor;
using platform::ProfileDocument;

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_WRITE_FAULT;
    }
}

std::string WindowsDirectory() {
    return platform::PrefixDirectory() + "/drive_c/windows";
}

// The host path of a profile file; empty when the name maps to no place.
std::string ProfilePath(LPCSTR fileName) {
    const char* name = fileName ? fileName : "win.ini";
    if (!std::strchr(name, '\\') && !std::strchr(name, '/')) {
        return platform::PrefixRefusal().empty() ? WindowsDirectory() + "/" + name : std::string();
    }
    return platform::HostPathFromWindows(name);
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path) {
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
}

// Replaces the file with text through a temporary file in the same directory; 0 or a Win32 error.
DWORD ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
    const size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    FileDescriptor file(mkostemp(&temporary[0], O_CLOEXEC));
    if (!file.IsOpen()) {
        return ErrorFromErrno(errno);
    }
    const int fd = file.Get();
    int error = 0;
    if (fchmod(fd, mode) != 0 || !platform::WriteAll(fd, text.data(), text.size()) || fsync(fd) != 0) {
        error = errno ? errno : EIO;
    }
    // After a failed close the new text may not be whole on disk, so the old file stays.
    if (error == 0) {
        error = file.Close();
    }
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error) {
        unlink(temporary.c_str());
        return ErrorFromErrno(error);
    }
    return ERROR_SUCCESS;
}

// One read-modify-write of a profile file under the directory's lock. edit changes the document and says
// whether anything changed; a file is made only when there is something to write.
template <class Edit> BOOL EditProfile(LPCSTR fileName, Edit edit) {
    if (fileName && !std::strchr(fileName, '\\') && !std::strchr(fileName, '/') &&
        platform::PrefixRefusal().empty()) {
        mkdir(WindowsDirectory().c_str(), 0755);
    }
    std::string path = ProfilePath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // A link to the file stays a link: the file it names is the one replaced.
    if (std::string resolved = platform::RealPath(path); !resolved.empty()) {
        path = std::move(resolved);
    }
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    const FileDescriptor lock(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.Get() < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    while (flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
    }
    struct stat status;
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && (S_ISDIR(status.st_mode) || !(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))) {
        SetLastError(ERROR_ACCESS_DENIED); // a directory, or a file with the read-only attribute
        return FALSE;
    }
    std::optional<std::string> text = exists ? ReadFile(path) : std::string();
    if (!text) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    ProfileDocument document(*text);
    if (!edit(document)) {
        return TRUE;
    }
    const DWORD error =
        ReplaceFile(path, document.Text(), exists ? status.st_mode & 07777 : platform::NewFileMode());
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Copies a list of names, each followed by a zero and the whole by one more. A list that does not fit is cut
// so that it still ends with two zeros, and the result is size - 2, as Windows answers.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// Copies one text, cut to size - 1 characters when it does not fit.
DWORD CopyText(const std::string& text, LPSTR buffer, DWORD size) {
    const DWORD length = text.size() < size ? static_cast<DWORD>(text.size()) : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return length;
}

std::string TrimmedDefault(LPCSTR defaultText) {
    std::string text = defaultText ? defaultText : "";
    const size_t last = text.find_last_not_of(" \t");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// A profile integer as Windows reads it: an optional sign, then decimal digits or a 0x, 0o or 0b prefix and
// digits of that base, up to the first other character, wrapping at 32 bits.
UINT ParseProfileInt(const std::string& text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    unsigned base = 10;
    if (at + 1 < text.size() && text[at] == '0') {
        const char prefix = static_cast<char>(text[at + 1] | 0x20);
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) {
            at += 2;
        }
    }
    UINT value = 0;
    for (; at < text.size(); ++at) {
        const char c = static_cast<char>(text[at] | (text[at] >= 'A' ? 0x20 : 0));
        const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'a' && c <= 'z' ? static_cast<unsigned>(c - 'a' + 10)
                                                      : UINT_MAX;
        if (digit >= base) {
            break;
        }
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

} // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                      DWORD size, LPCSTR fileName) {
    return platform::GuardedWin32<DWORD>(0, [&]() -> DWORD {
        if (!buffer || size == 0) {
            return 0;
        }
        const std::string path = ProfilePath(fileName);
        const std::optional<std::string> text = path.empty() ? std::nullopt : ReadFile(path);
        const ProfileDocument document(text ? *text : std::string());
        if (!section) {
            SetLastError(text ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            return CopyList(text ? document.SectionNames() : std::vector<std::string>(), buffer, size);
        }
        if (!key) {
            const std::optional<std::vector<std::string>> keys = document.KeyNames(section);
            SetLastError(keys ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            if (keys) {
                return CopyList(*keys, buffer, size);
            }
            // A missing section gives the default text, counted as one text but ended like a list.
            const DWORD length = CopyText(TrimmedDefault(defaultText), buffer, size);
            if (length + 1 < size) {
                buffer[length + 1] = 0;
            }
            return length;
        }
        const std::optional<std::string> value = document.Value(section, key);
        SetLastError(value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return CopyText(value ? *value : TrimmedDefault(defaultText), buffer, size);
    });
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    char text[64];
    const DWORD length = GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName);
    if (length == 0) {
        return static_cast<UINT>(defaultValue);
    }
    return ParseProfileInt(text);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR fileName) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        if (!section) {
            // All three null asks to flush a cache, which there is not; Windows answers FALSE then too.
            if (key || text) {
                SetLastError(ERROR_INVALID_PARAMETER);
            }
            return FALSE;
        }
        if (!key) {
            return EditProfile(fileName,
                               [&](ProfileDocument& document) { return document.RemoveSection(section); });
        }
        if (!text) {
            return EditProfile(fileName,
                               [&](ProfileDocument& document) { return document.RemoveKey(section, key); });
        }
        return EditProfile(fileName,
                           [&](ProfileDocument& document) { return document.Set(section, key, text); });
    });
}

} // extern "C"
