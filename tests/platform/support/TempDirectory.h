// SPDX-License-Identifier: LGPL-2.1-or-later
// Scratch directories for the platform tests on both targets: a fresh directory under GetTempPathA, named by
// its Windows path for the functions under test and removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/win32.h"
#ifndef _WIN32
#include "platform/linux/helpers/paths.h"
#endif

class TempDirectory {
public:
    TempDirectory() {
        char temp[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        if (length == 0 || length >= MAX_PATH) {
            throw std::runtime_error("GetTempPathA failed");
        }
        static int made = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = std::string(temp) + "scrivane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++made);
            if (CreateDirectoryA(path_.c_str(), nullptr)) {
                return;
            }
        }
        throw std::runtime_error("cannot make a scratch directory in " + std::string(temp));
    }

    ~TempDirectory() {
        // Read-only files would stop the removal on Windows.
        std::error_code error;
        const std::filesystem::path root = HostPath(path_);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(root, error);
    }

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The Windows path of the directory, without a trailing backslash.
    const std::string& Path() const { return path_; }

    // The Windows path of a name inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

    // Creates (or replaces) a file inside the directory and returns its Windows path.
    std::string WriteFile(const std::string& name, const std::string& contents = "data") const {
        const std::string path = *this / name;
        std::ofstream(HostPath(path), std::ios::binary) << contents;
        return path;
    }

    // Where a Windows path lives for the host's own file functions.
    static std::filesystem::path HostPath(const std::string& windowsPath) {
#ifdef _WIN32
        return windowsPath;
#else
        return platform::HostPathFromWindows(windowsPath.c_str());
#endif
    }

private:
    std::string path_;
};
