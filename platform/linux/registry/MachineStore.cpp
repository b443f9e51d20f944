// SPDX-License-Identifier: LGPL-2.1-or-later
// The place of the machine store: the prefix, or the installed tree's machine-wide folder.
#include "registry/MachineStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/PrivateFiles.h"
#include "platform/linux/helpers/module.h"
#include "platform/linux/helpers/paths.h"

namespace platform {
namespace {

// A folder whose owner is another user, or that others may write, lets them rewrite the registrations that
// name the modules every process of this tree loads.
std::string Refusal(const std::string& directory, const struct stat& status) {
    std::string refusal;
    if (!IsTrustedOwner(status.st_uid)) {
        refusal = "the machine store " + directory + " belongs to another user, so it is not used";
    } else if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        refusal = "the machine store " + directory + " may be written by other users, so it is not used";
    }
    if (!refusal.empty()) {
        NoteOnce(refusal);
    }
    return refusal;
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
