// SPDX-License-Identifier: LGPL-2.1-or-later
// Output path preparation: create the missing directories, delete an old read-only file.
#include "filter/OutputPath.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kPathBytes = MAX_PATH; // the ANSI path buffers, terminator included

void TraceDirectoryPath(const char* path) {
    char line[kPathBytes + 16];
    std::snprintf(line, sizeof line, "\n Dir Path: %s", path);
    OutputDebugStringA(line);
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
void UseBackslashes(char* path) {
    for (char* c = path; *c; ++c) {
        if (*c == '/') {
            *c = '\\';
        }
    }
}

// A path rooted without a drive ("\dir\x.wma") is on the drive of the current directory: made full, it
// has a root the directory scan knows. A network path and every other path stay as they are.
bool ResolveDriveRoot(char* path) {
    if (path[0] != '\\' || path[1] == '\\') {
        return true;
    }
    char full[kPathBytes];
    const DWORD length = GetFullPathNameA(path, kPathBytes, full, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(kPathBytes)) {
        return false;
    }
    lstrcpynA(path, full, kPathBytes);
    return true;
}

std::string Sentence(const char* format, const char* path, DWORD error) {
    char text[kPathBytes + 120];
    std::snprintf(text, sizeof text, format, path, static_cast<unsigned long>(error));
    return text;
}

std::string LevelFailure(const std::string& level, DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return Sentence("the folder %s cannot be created: access is denied", level.c_str(), error);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Sentence("the folder %s cannot be created: a file of that name is in the way", level.c_str(),
                        error);
    case ERROR_WRITE_PROTECT:
        return Sentence("the folder %s cannot be created: the disk is read-only", level.c_str(), error);
    case ERROR_DISK_FULL:
        return Sentence("the folder %s cannot be created: the disk is full", level.c_str(), error);
    default:
        return Sentence("the folder %s cannot be created (error %lu)", level.c_str(), error);
    }
}

bool IsDirectory(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

HRESULT PrepareOutputPath(LPCWSTR name, std::string* cause) {
    const HRESULT invalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    if (!name) {
        *cause = "no output file is named";
        return invalidName;
    }
    char path[kPathBytes];
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, path, kPathBytes, nullptr, nullptr) == 0) {
        *cause = "the output file name does not fit 260 bytes in the ANSI code page";
        return invalidName;
    }
    TraceDirectoryPath(path);
    UseBackslashes(path);
    if (!ResolveDriveRoot(path)) {
        *cause = Sentence("the output file name %s has no full path of 260 bytes", path, 0);
        return invalidName;
    }
    DeleteReadOnly(path);

    char directory[kPathBytes];
    lstrcpynA(directory, path, kPathBytes);
    PathRemoveFileSpecA(directory);
    // A bare name is in the current directory, which is there.
    if (!*directory || IsDirectory(directory)) {
        return S_OK;
    }
    std::string failedLevel;
    if (CreateDirectoryChain(directory, &failedLevel)) {
        return S_OK;
    }
    const DWORD error = GetLastError();
    *cause = failedLevel.empty() ? Sentence("the folder of %s cannot be created", path, 0)
                                 : LevelFailure(failedLevel, error);
    return E_FAIL;
}

bool CreateDirectoryChain(LPCSTR directory, std::string* failedLevel) {
    if (!directory || !*directory) {
        return false;
    }
    // Room for the backslash that closes the last level.
    const size_t length = std::strlen(directory);
    std::unique_ptr<char[]> chain(new (std::nothrow) char[length + 2]);
    if (!chain) {
        return false;
    }
    std::memcpy(chain.get(), directory, length + 1);
    PathAddBackslashA(chain.get());

    char* scan = chain.get();
    if (scan[0] == '\\') {
        // Only a network path may start with a backslash, and it must name a server.
        if (scan[1] != '\\' || scan[2] == '\0') {
            return false;
        }
        scan += 2;
    }

    bool rootPassed = false;
    bool levelMet = false;
    // CharNextA steps over whole characters, so the trail byte of a double-byte character is never taken
    // for a separator.
    for (; *scan; scan = CharNextA(scan)) {
        if (*scan != '\\') {
            continue;
        }
        if (!rootPassed) {
            rootPassed = true;
            continue;
        }
        *scan = '\0';
        levelMet = true;
        // The attribute test rather than PathIsDirectoryA: Wine's shell answers false for a network share.
        if (!IsDirectory(chain.get()) && !CreateDirectoryA(chain.get(), nullptr)) {
            if (failedLevel) {
                *failedLevel = chain.get();
            }
            return false;
        }
        *scan = '\\';
    }
    return levelMet;
}
