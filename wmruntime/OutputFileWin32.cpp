// SPDX-License-Identifier: LGPL-2.1-or-later
// The output file on Windows: Win32 file handles on the caller's own file name.
#include "wmruntime/OutputFile.h"

#include <new>

#include "platform/WmContract.h"

namespace wmruntime {

namespace {

// Opens a Win32 file for writing with other writers shut out, empties it if it is a disk file, and
// writes by offset or in sequence. During Open a ScopedHandle owns the handle, so an early return
// closes it; ownership passes to the OutputFile once that exists. From then on Close or the
// destructor ends it, with INVALID_HANDLE_VALUE marking a handle already closed. The two error
// functions reduce system errors to a small set of results, and each must get GetLastError before
// another call can change it.
HRESULT WriteError(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case ERROR_FILE_TOO_LARGE:
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    default:
        return NS_E_FILE_WRITE;
    }
}

HRESULT OpenError(DWORD error) {
    switch (error) {
    // A missing file and a malformed name give the caller the same answer.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return E_ACCESSDENIED;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    case ERROR_CANT_RESOLVE_FILENAME:
        return HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME);
    default:
        return NS_E_FILE_OPEN_FAILED;
    }
}

// Readers may look at the file while it grows; no other writer may open it.
HANDLE OpenName(const WideString& name, DWORD disposition) {
    // Leaving out FILE_SHARE_WRITE makes a second open for writing fail with
    // ERROR_SHARING_VIOLATION. The reparse flag opens a link itself rather than its target, which
    // lets Open see the attribute and refuse it.
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Closes its handle on destruction unless Release has taken it. The empty state is
// INVALID_HANDLE_VALUE, not null, because that is how CreateFileW reports failure.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE opened) : handle(opened) {}
    ~ScopedHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE Get() const { return handle; }
    void Reset(HANDLE opened) {
        // The temporary takes over the previous handle and closes it when Reset returns.
        ScopedHandle old(handle);
        handle = opened;
    }
    HANDLE Release() {
        const HANDLE released = handle;
        handle = INVALID_HANDLE_VALUE;
        return released;
    }

private:
    HANDLE handle;
};

} // namespace

HRESULT OutputFile::Open(const WideString& name, std::unique_ptr<OutputFile>* opened) {
    if (name.empty()) {
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    ScopedHandle file(OpenName(name, OPEN_EXISTING));
    if (file.Get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        // CREATE_NEW fails if the name has appeared since the first attempt. The handle being
        // replaced is invalid, so Reset closes nothing and the last error still belongs to
        // CreateFileW below.
        file.Reset(OpenName(name, CREATE_NEW));
    }
    if (file.Get() == INVALID_HANDLE_VALUE) {
        return OpenError(GetLastError());
    }
    const DWORD type = GetFileType(file.Get());
    // Pipes and devices skip the attribute checks and the emptying, and take only Append.
    const bool seekable = type == FILE_TYPE_DISK;
    if (seekable) {
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(file.Get(), &information)) {
            return OpenError(GetLastError());
        }
        // Opened as the link itself: never written through.
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME);
        }
        if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            return E_ACCESSDENIED;
        }
        LARGE_INTEGER start = {};
        // SetEndOfFile cuts at the current position, hence the move to 0 first. This comes after
        // the checks, so a refused file keeps its contents.
        if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
            return WriteError(GetLastError());
        }
    }
    opened->reset(new (std::nothrow) OutputFile(file.Get(), seekable));
    if (!*opened) {
        return E_OUTOFMEMORY;
    }
    // Released only now that the new object owns the handle; had the allocation failed, the
    // ScopedHandle would have closed it.
    file.Release();
    return S_OK;
}

OutputFile::OutputFile(Native file, bool canSeek) : handle(file), seekable(canSeek) {}

OutputFile::~OutputFile() {
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
}

HRESULT OutputFile::WriteAt(uint64_t offset, const BYTE* data, size_t size) {
    while (size > 0) {
        // The OVERLAPPED structure carries the offset in two halves: 0x180000010 becomes Offset
        // 0x80000010 and OffsetHigh 1. The handle was opened without FILE_FLAG_OVERLAPPED, so the
        // call still waits for the write.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        // WriteFile counts in a DWORD, so large buffers go out in pieces of at most 1 GiB; casting
        // a size of exactly 4 GiB would give 0.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(handle, data, chunk, &written, &at)) {
            return WriteError(GetLastError());
        }
        // A success that wrote nothing would otherwise keep this loop turning for ever.
        if (written == 0) {
            return NS_E_FILE_WRITE;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return S_OK;
}

HRESULT OutputFile::Append(const BYTE* data, size_t size, size_t* done) {
    *done = 0;
    while (*done < size) {
        const size_t left = size - *done;
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(handle, data + *done, chunk, &written, nullptr)) {
            return WriteError(GetLastError());
        }
        if (written == 0) {
            return NS_E_FILE_WRITE;
        }
        *done += written;
    }
    return S_OK;
}

HRESULT OutputFile::Truncate(uint64_t size) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // The position has to move first, since SetEndOfFile cuts there; it stays at the new end
    // afterwards.
    if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        return WriteError(GetLastError());
    }
    return S_OK;
}

HRESULT OutputFile::Close() {
    const bool closed = CloseHandle(handle);
    // Cleared even when the close failed, so that the destructor does not close the same handle
    // again.
    handle = INVALID_HANDLE_VALUE;
    return closed ? S_OK : WriteError(GetLastError());
}

} // namespace wmruntime
