// SPDX-License-Identifier: LGPL-2.1-or-later
// The place of the machine store: the prefix, or the installed tree's machine-wide folder.
#include "platform/linux/MachineStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/module.h"
#include "platform/linux/paths.h"

namespace platform {
namespace {

// A folder whose owner is another user, or that others may write, lets them rewrite the registrations that
// name the modules every process of this tree loads.
std::string Refusal(const std::string& directory, const struct stat& status) {
    if (status.st_uid != 0 && status.st_uid != getuid()) {
        return "the machine store " + directory + " belongs to another user";
    }
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        return "the machine store " + directory + " may be written by other users";
    }
    return std::string();
}

MachineStorePlace Locate() {
    if (const char* prefix = std::getenv("SCRIVANE_PREFIX"); prefix && *prefix) {
        return MachineStorePlace{PrefixDirectory(), false, std::string()};
    }
    const std::string modules = PlatformDirectory();
    if (!modules.empty()) {
        const std::string directory = modules + "/" + SCRIVANE_MACHINE_STORE_FROM_MODULES;
        struct stat status;
        if (stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            return MachineStorePlace{directory, true, Refusal(directory, status)};
        }
    }
    return MachineStorePlace{PrefixDirectory(), false, std::string()};
}

} // namespace

const MachineStorePlace& MachineStore() {
    static const MachineStorePlace place = Locate();
    return place;
}

} // namespace platform
