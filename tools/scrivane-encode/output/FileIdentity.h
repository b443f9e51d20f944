// SPDX-License-Identifier: LGPL-2.1-or-later
// Which file on disk a name or an open descriptor is: the device and the file number (inode, or the volume
// serial number and file index on Windows), so that two spellings of one file, through links or "..", are
// seen to be one.
#pragma once

#include <cstdint>
#include <string>

namespace scrivane_encode {

struct FileIdentity {
    bool known = false; // false when the file does not exist or cannot be asked
    uint64_t device = 0;
    uint64_t file = 0;
};

// The file an open descriptor reads.
FileIdentity IdentityOfDescriptor(int descriptor);
// The file a path names, following symbolic links.
FileIdentity IdentityOfPath(const std::string& path);

// Whether both are known and the same file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

} // namespace scrivane_encode
