// SPDX-License-Identifier: LGPL-2.1-or-later
// Output path preparation: delete the old file, create the missing directories.
#include "filter/OutputPath.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr HRESULT kInvalidName = ERROR_INVALID_NAME; // returned bare, as callers of this filter expect
constexpr int kPathBytes = MAX_PATH;                 // the ANSI path buffers, terminator included

void TraceDirectoryPath(const char* path) {
    char line[kPathBytes + 16];
    std::snprintf(line, sizeof line, "\n Dir Path: %s", path);
    OutputDebugStringA(line);
}

// A read-only file refuses the first delete; it goes once its attributes are normal. A name that cannot be
// deleted (open elsewhere, a directory) stays, and the later open of the output reports it.
void DeleteExisting(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if (DeleteFileA(path) || !(attributes & FILE_ATTRIBUTE_READONLY)) {
        return;
    }
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
}

bool IsDirectory(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

HRESULT PrepareOutputPath(LPCWSTR name) {
    if (!name) {
        return kInvalidName;
    }
    char path[kPathBytes];
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, path, kPathBytes, nullptr, nullptr) == 0) {
        return kInvalidName;
    }
    TraceDirectoryPath(path);
    DeleteExisting(path);

    char directory[kPathBytes];
    lstrcpynA(directory, path, kPathBytes);
    PathRemoveFileSpecA(directory);
    if (IsDirectory(directory)) {
        return S_OK;
    }
    return CreateDirectoryChain(directory) ? S_OK : E_FAIL;
}

bool CreateDirectoryChain(LPCSTR directory) {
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
            return false;
        }
        *scan = '\\';
    }
    return levelMet;
}
