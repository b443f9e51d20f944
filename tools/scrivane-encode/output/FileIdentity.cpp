// SPDX-License-Identifier: LGPL-2.1-or-later
// File identities from the system on each target.
#include "tools/scrivane-encode/output/FileIdentity.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace scrivane_encode {

namespace {

#ifdef _WIN32
// Leaves the handle open: one from a descriptor still belongs to it, and IdentityOfPath closes its
// own. On failure known stays false.
FileIdentity IdentityOfHandle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.device = info.dwVolumeSerialNumber;
        // Widened before the shift, as the high half has only 32 bits: high 1 and low 2 give
        // 0x100000002.
        identity.file = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    return identity;
}
#else
FileIdentity IdentityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.device = uint64_t(info.st_dev);
    identity.file = uint64_t(info.st_ino);
    return identity;
}
#endif

} // namespace

FileIdentity IdentityOfDescriptor(int descriptor) {
#ifdef _WIN32
    // A bad descriptor yields -1, which is INVALID_HANDLE_VALUE, so IdentityOfHandle reports it as
    // unknown.
    return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
#else
    struct stat info;
    return fstat(descriptor, &info) == 0 ? IdentityOfStat(info) : FileIdentity{};
#endif
}

FileIdentity IdentityOfPath(const std::string& path) {
#ifdef _WIN32
    // Opened for no access at all: only the file's information is read, and no other user is shut out.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileIdentity identity = IdentityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return identity;
#else
    struct stat info;
    // stat, not lstat, so a link to the input gets the input's own identity, which Prepare relies
    // on to refuse it as output.
    return stat(path.c_str(), &info) == 0 ? IdentityOfStat(info) : FileIdentity{};
#endif
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    // Two failed lookups both hold zeros and would match without the known tests. The device
    // counts too, because file numbers repeat across file systems.
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

} // namespace scrivane_encode
