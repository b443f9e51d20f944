// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: who may read and steer what the platform keeps for a user. On Windows a user's registry is
// private to that user; here the prefix is made 0700 and the user's store files 0600, whatever the umask,
// and a place owned by another user (neither this process's user nor root) is never trusted, since that
// user could change what the process reads, writes or loads.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The modes of what one user keeps: the prefix directory and the store files in it.
constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

// Whether a file's owner may decide what this process reads or loads: this process's user, or root.
bool IsTrustedOwner(uid_t owner);

// Makes the directory path with exactly the given mode, whatever the umask (the missing directories above
// it are made as mkdir -p would). An existing directory is left as it is. 0, or the errno of the failure.
int MakeDirectoryWithMode(const std::string& path, mode_t mode);

// Prepares a store file before a database library opens it: a missing one is made empty with exactly the
// given mode (when create is set); an existing one of this user is narrowed to no more than that mode, and
// the database's -wal and -shm files beside it too, since the library gives them the database's mode. A
// link at the name, or a file another user owns, is refused. 0, or an errno (EACCES for the refusals).
int PrepareStoreFile(const std::string& path, mode_t mode, bool create);

// The mode open(2) would give a new file: 0666 less the process's umask (read without changing it; when it
// cannot be read, 0600).
mode_t NewFileMode();

// Writes a note for the user to standard error, once per process for each text.
void NoteOnce(const std::string& text);

} // namespace platform
