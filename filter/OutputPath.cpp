// SPDX-License-Identifier: LGPL-2.1-or-later
// Output path preparation: create the missing directories, delete an old read-only file.
#include "filter/OutputPath.h"

#include <cstring>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/PathLimits.h"

namespace {

void TraceDirectoryPath(const std::string& path) {
    OutputDebugStringA(("\n Dir Path: " + path).c_str());
}

// A read-only file cannot be opened for writing, so it goes, once its attributes are normal. A writable
// file stays: the writer replaces its contents through the one descriptor it opens, so there is never a
// moment in which the name is free for someone else to take. A name that cannot be deleted (open
// elsewhere, a directory) stays, and the writer's open reports it.
void DeleteReadOnly(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attributes & FILE_ATTRIBUTE_READONLY)) {
        return;
    }
    if (!DeleteFileA(path)) {
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path);
    }
}

// Both separators are separators to the file functions; the directory scan looks for backslashes. A slash
// is below every trail byte of the double-byte code pages, so a byte-wise replacement is safe.
void UseBackslashes(std::string& path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
}

// The ANSI form of a name, empty when it has none or is longer than the longest path taken.
std::string AnsiName(LPCWSTR name) {
    std::string path = AnsiFromWide(name);
    return path.size() > kLongestPathName ? std::string() : path;
}

// A path rooted without a drive ("\dir\x.wma") is on the drive of the current directory: made full, it
// has a root the directory scan knows. A network path and every other path stay as they are.
bool ResolveDriveRoot(std::string& path) {
    if (path[0] != '\\' || path[1] == '\\') {
        return true;
    }
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed > kLongestPathName + 1) {
        return false;
    }
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) {
        return false;
    }
    full.resize(length);
    path = full;
    return true;
}

// The folder part of a path: everything before its last separator, a drive's root keeping its backslash;
// empty for a bare name.
std::string FolderOf(const std::string& path) {
    std::string folder = path;
    if (!PathRemoveFileSpecA(&folder[0])) {
        return std::string();
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

std::string LevelFailure(const std::string& level, DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "the folder " + level + " cannot be created: access is denied";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return "the folder " + level + " cannot be created: a file of that name is in the way";
    case ERROR_WRITE_PROTECT:
        return "the folder " + level + " cannot be created: the disk is read-only";
    case ERROR_DISK_FULL:
        return "the folder " + level + " cannot be created: the disk is full";
    case ERROR_FILENAME_EXCED_RANGE:
        return "the folder " + level + " cannot be created: its name is longer than the file system takes";
    default:
        return "the folder " + level + " cannot be created (error " + std::to_string(error) + ")";
    }
}

bool IsDirectory(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

HRESULT PrepareOutputPath(LPCWSTR name, std::string* cause, std::vector<std::string>* madeFolders) {
    const HRESULT invalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    if (!name) {
        *cause = "no output file is named";
        return invalidName;
    }
    std::string path = AnsiName(name);
    if (path.empty()) {
        *cause = "the output file name does not fit " + std::to_string(kLongestPathName + 1) +
                 " bytes in the ANSI code page";
        return invalidName;
    }
    TraceDirectoryPath(path);
    UseBackslashes(path);
    if (!ResolveDriveRoot(path)) {
        *cause = "the output file name " + path + " has no full path of " +
                 std::to_string(kLongestPathName + 1) + " bytes";
        return invalidName;
    }
    DeleteReadOnly(path.c_str());

    const std::string directory = FolderOf(path);
    // A bare name is in the current directory, which is there.
    if (directory.empty() || IsDirectory(directory.c_str())) {
        return S_OK;
    }
    std::string failedLevel;
    if (CreateDirectoryChain(directory.c_str(), &failedLevel, madeFolders)) {
        return S_OK;
    }
    const DWORD error = GetLastError();
    *cause = failedLevel.empty() ? "the folder of " + path + " cannot be created" : LevelFailure(failedLevel, error);
    return E_FAIL;
}

bool CreateDirectoryChain(LPCSTR directory, std::string* failedLevel, std::vector<std::string>* madeLevels) {
    if (!directory || !*directory) {
        return false;
    }
    // Closed by a backslash, so that the last level ends like every other.
    std::string chain = directory;
    if (chain.back() != '\\') {
        chain += '\\';
    }
    size_t scan = 0;
    if (chain[0] == '\\') {
        // Only a network path may start with a backslash, and it must name a server.
        if (chain[1] != '\\' || chain[2] == '\0') {
            return false;
        }
        scan = 2;
    }

    bool rootPassed = false;
    bool levelMet = false;
    std::vector<std::string> made; // the levels this call created, undone when a deeper one fails
    // CharNextA steps over whole characters, so the trail byte of a double-byte character is never taken
    // for a separator.
    for (const char* at = chain.c_str() + scan; *at; at = CharNextA(at)) {
        if (*at != '\\') {
            continue;
        }
        if (!rootPassed) {
            rootPassed = true;
            continue;
        }
        const std::string level = chain.substr(0, static_cast<size_t>(at - chain.c_str()));
        levelMet = true;
        // The attribute test rather than PathIsDirectoryA: Wine's shell answers false for a network share.
        if (IsDirectory(level.c_str())) {
            continue;
        }
        if (!CreateDirectoryA(level.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            for (auto undo = made.rbegin(); undo != made.rend(); ++undo) {
                RemoveDirectoryA(undo->c_str());
            }
            SetLastError(error);
            if (failedLevel) {
                *failedLevel = level;
            }
            return false;
        }
        made.push_back(level);
    }
    if (madeLevels) {
        *madeLevels = std::move(made);
    }
    return levelMet;
}
