// SPDX-License-Identifier: LGPL-2.1-or-later
// The file a writer encodes into, opened for this run alone and through the system's own file calls: POSIX
// on Linux, Win32 on Windows. A file that is there is written in place once no other writer holds it (so a
// second run on the same file is refused before anything of the first is lost) and emptied; a missing one
// is created exclusively, so that nothing planted at the name between a check and the creation is ever
// written; a symbolic link at the name is refused. A pipe is taken as it is: a stream, written in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/wmsdk.h"
#include "wmruntime/WideString.h"
#ifndef _WIN32
#include "platform/linux/helpers/FileDescriptor.h"
#endif

namespace wmruntime {

class OutputFile {
public:
    // The file of a Windows file name; HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) for a name that names no
    // place, ERROR_SHARING_VIOLATION while another writer holds the file, E_ACCESSDENIED where it may not
    // be written.
    static HRESULT Open(const WideString& name, std::unique_ptr<OutputFile>* file);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False for a stream, which takes only Append.
    bool Seekable() const { return seekable; }

    // All the bytes at an offset of a seekable file.
    HRESULT WriteAt(uint64_t offset, const BYTE* data, size_t size);
    // All the bytes after what went before; `*written` says how many went out when it fails part way.
    HRESULT Append(const BYTE* data, size_t size, size_t* written);
    // Cuts a seekable file to `size` bytes.
    HRESULT Truncate(uint64_t size);
    // Closes now. A close that fails is a failed write: the last bytes may not have reached the disk.
    HRESULT Close();

private:
#ifdef _WIN32
    using Native = HANDLE; // closed when the object goes, unless Close came first
#else
    using Native = platform::FileDescriptor;
#endif
    OutputFile(Native handle, bool seekable);

    Native handle;
    bool seekable;
};

} // namespace wmruntime
