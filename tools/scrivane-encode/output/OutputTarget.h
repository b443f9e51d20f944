// SPDX-License-Identifier: LGPL-2.1-or-later
// Where the encoded file goes, and the rules that keep the user's files safe: an existing output that is not
// a regular file is never replaced, the input is never the output, and an existing file is replaced only
// when the user said so. A symbolic link to a regular file is followed: its target is replaced and the link
// kept, as editors do. The run writes a temporary file of its own, created exclusively beside the output
// and named "OUTPUT.XXXXXX.scrivane-partial" (XXXXXX random), which is renamed into place once finished and
// removed after a failure, with the folders made for it; only a process killed outright (SIGKILL) leaves one
// behind.
#pragma once

#include <memory>
#include <string>

#include "tools/scrivane-encode/commandline/ExitStatus.h"
#include "tools/scrivane-encode/output/FileIdentity.h"
#include "tools/scrivane-encode/output/MadeFolders.h"

#ifndef _WIN32
#include "platform/linux/helpers/FileDescriptor.h"
#endif

namespace scrivane_encode {

#ifdef _WIN32
// Windows keeps no descriptor: the file is created and closed, and the writer opens it by name.
struct TemporaryFile {
    int Get() const { return -1; }
};
#else
typedef platform::FileDescriptor TemporaryFile;
#endif

enum class OverwritePolicy {
    Ask,    // neither -y nor -n: ask on a terminal, else keep the file
    Always, // -y, --overwrite
    Never,  // -n, --no-overwrite
};

class OutputTarget {
public:
    // Checks `output` against the rules and creates its temporary file. `input` is the file being read;
    // `mayAsk` says whether the user can be asked on the terminal. On failure returns the status with one
    // sentence in `message` and no target.
    static ExitStatus Prepare(const std::string& output, const FileIdentity& input, OverwritePolicy policy,
                              bool mayAsk, std::unique_ptr<OutputTarget>* target, std::string* message);

    // Removes the temporary file unless it was committed.
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // The file the run writes.
    const std::string& TemporaryPath() const { return temporary_; }

    // What the finished temporary file lacks of a Windows Media file (AsfFileShortfall), as the end of a
    // sentence; empty when it is whole. A file that cannot be read lacks everything.
    std::string Shortfall(bool audioArrived) const;

    // Renames the finished temporary file into place. A file that another program created at the name
    // during the run is kept, and this run's file removed, unless -y allowed replacing.
    ExitStatus Commit(std::string* message);

    // The size in bytes of the committed file, and of its ASF header (0 when it cannot be read).
    uint64_t Size() const;
    uint64_t HeaderSize() const;

    // What a replaced file passes on to the file that replaces it.
    struct Inheritance {
        unsigned permissions = 0; // 0 for none
        long owner = -1;          // the user and group IDs; -1 where no file is replaced, and on Windows
        long group = -1;
    };

private:
    OutputTarget(std::string output, std::string final, std::string temporary, bool replaces,
                 Inheritance inherited, TemporaryFile file, MadeFolders folders);

    const std::string output_;    // as the user named it, for messages
    const std::string final_;     // the file the name resolves to (a link's target)
    const std::string temporary_; // beside final_
    const bool replaces_;         // an existing file at final_ may be replaced
    const Inheritance inherited_; // from the file replaced, given to the new one
    TemporaryFile file_;          // the temporary file as created, open for the whole run
    MadeFolders folders_;         // made for the output, removed unless it is committed
    bool committed_ = false;
};

} // namespace scrivane_encode
