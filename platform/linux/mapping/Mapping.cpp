// SPDX-License-Identifier: LGPL-2.1-or-later
// File mappings on the paging file: CreateFileMappingA, OpenFileMappingA, MapViewOfFile(Ex), UnmapViewOfFile.
//
// An unnamed mapping is a memfd. A named one is a POSIX shared memory object named after the mapping (made
// safe for the file system: characters other than letters, digits, '.', '_' and '-' escaped, long names
// hashed), so every process of the user that asks for the name gets the same memory. Its first page is a
// header with the mapping's size, protection and the number of handles open to it in all processes. As on
// Windows, the name lives while a handle is open; views keep only the memory. The handle that drops the count
// to zero removes the name. All changes of the header
// happen under an flock of the object, so a process that opens the name while the last holder goes either
// counts itself in first or finds the object removed and makes a new one. A process that dies holding a
// mapping leaves its count behind, and the object stays until the machine restarts.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/Win32Guard.h"
#include "platform/linux/helpers/FileDescriptor.h"
#include "core/handles.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/sdk/mapping.h"

namespace {

constexpr uint64_t kAllocationGranularity = 65536; // view offsets are multiples of it, as on Windows
constexpr DWORD kFileMapExecute = 0x0020;

struct Header {
    uint64_t size;    // in bytes, as asked by the creator
    uint32_t protect; // PAGE_* of the creator
    uint32_t holders; // open handles of all processes
};

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

uint64_t RoundToPages(uint64_t bytes) {
    return (bytes + PageSize() - 1) / PageSize() * PageSize();
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool Writable(DWORD protect) {
    return protect == PAGE_READWRITE || protect == 0x40 /* PAGE_EXECUTE_READWRITE */;
}

bool KnownProtection(DWORD protect) {
    switch (protect) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case 0x08: // PAGE_WRITECOPY
    case 0x20: // PAGE_EXECUTE_READ
    case 0x40: // PAGE_EXECUTE_READWRITE
    case 0x80: // PAGE_EXECUTE_WRITECOPY
        return true;
    default:
        return false;
    }
}

// The shared memory name of a mapping name, or an empty string with the Win32 error for a name Windows
// refuses. "Local\" is the session's namespace, the same as no prefix; "Global\" is a namespace of its own.
std::string SharedMemoryName(const std::string& name, DWORD& error) {
    std::string rest = name;
    char space = 'l';
    if (rest.compare(0, 6, "Local\\") == 0) {
        rest.erase(0, 6);
    } else if (rest.compare(0, 7, "Global\\") == 0) {
        rest.erase(0, 7);
        space = 'g';
    }
    if (rest.find('\\') != std::string::npos) {
        error = ERROR_PATH_NOT_FOUND; // names no namespace that exists
        return std::string();
    }
    std::string safe;
    for (unsigned char c : rest) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_' || c == '-') {
            safe += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            safe += escaped;
        }
    }
    if (safe.size() > 200) {
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : rest) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        char hashed[24];
        std::snprintf(hashed, sizeof hashed, "#%016llx", static_cast<unsigned long long>(hash));
        safe = hashed;
    }
    return "/scrivane-" + std::to_string(getuid()) + "-" + space + "-" + safe;
}

// The memory of a mapping, kept by its handles and its views.
class Section {
public:
    Section(platform::FileDescriptor fd, Header* header, uint64_t size, DWORD protect)
        : fd_(std::move(fd)), header_(header), size_(size), protect_(protect) {}
    ~Section() {
        if (header_) {
            munmap(header_, PageSize());
        }
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    int Fd() const { return fd_.Get(); }
    Header* SharedHeader() const { return header_; }
    uint64_t Size() const { return size_; }
    DWORD Protect() const { return protect_; }
    // Where the mapping's bytes start in the object.
    off_t DataOffset() const { return header_ ? static_cast<off_t>(PageSize()) : 0; }

private:
    platform::FileDescriptor fd_;
    Header* header_; // null for an unnamed mapping
    uint64_t size_;
    DWORD protect_;
};

// One open handle. A named mapping's name lives while some process holds a handle to it, as on Windows;
// views keep only the memory.
class MappingHandle final : public platform::KernelObject {
public:
    MappingHandle(std::shared_ptr<Section> section, std::string sharedName, DWORD access)
        : section_(std::move(section)), sharedName_(std::move(sharedName)), access_(access) {}
    ~MappingHandle() override {
        Header* header = section_->SharedHeader();
        if (!header) {
            return;
        }
        flock(section_->Fd(), LOCK_EX);
        if (--header->holders == 0) {
            shm_unlink(sharedName_.c_str());
        }
        flock(section_->Fd(), LOCK_UN);
    }
    MappingHandle(const MappingHandle&) = delete;
    MappingHandle& operator=(const MappingHandle&) = delete;

    const std::shared_ptr<Section>& GetSection() const { return section_; }
    DWORD Access() const { return access_; }

private:
    std::shared_ptr<Section> section_;
    std::string sharedName_; // empty for an unnamed mapping
    DWORD access_;           // FILE_MAP_* rights of the handle
};

// Reserves the bytes at once, so that running out of memory is an error here instead of a fault later.
DWORD Reserve(int fd, uint64_t bytes) {
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    return error == 0                          ? ERROR_SUCCESS
           : error == ENOSPC || error == EFBIG ? ERROR_NOT_ENOUGH_MEMORY
                                               : ErrorFromErrno(error);
}

DWORD CreateUnnamed(uint64_t size, DWORD protect, std::shared_ptr<MappingHandle>& handle) {
    platform::FileDescriptor fd(memfd_create("scrivane-mapping", MFD_CLOEXEC));
    if (!fd.IsOpen()) {
        return ErrorFromErrno(errno);
    }
    const DWORD error = Reserve(fd.Get(), RoundToPages(size));
    if (error != ERROR_SUCCESS) {
        return error;
    }
    handle = std::make_shared<MappingHandle>(std::make_shared<Section>(std::move(fd), nullptr, size, protect),
                                             std::string(), FILE_MAP_ALL_ACCESS);
    return ERROR_SUCCESS;
}

// Whether the object holds the header and the whole section the header claims: a view past its end would
// fault (SIGBUS) instead of failing.
bool FitsObject(const Header& header, const struct stat& status) {
    const uint64_t available = static_cast<uint64_t>(status.st_size) - PageSize();
    return header.size != 0 && header.size <= available && RoundToPages(header.size) <= available &&
           KnownProtection(header.protect);
}

// Opens the named object, or makes it when create is set and no live one exists; existed tells which.
DWORD OpenNamed(const std::string& sharedName, bool create, uint64_t size, DWORD protect, DWORD access,
                std::shared_ptr<MappingHandle>& handle, bool& existed) {
    for (;;) {
        platform::FileDescriptor owned(
            shm_open(sharedName.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
        if (!owned.IsOpen()) {
            return ErrorFromErrno(errno);
        }
        const int fd = owned.Get();
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat status;
        if (fstat(fd, &status) != 0) {
            return ErrorFromErrno(errno);
        }
        // Another user's object could be read and changed by that user, or sized to fault this process.
        if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
            flock(fd, LOCK_UN);
            return ERROR_ACCESS_DENIED;
        }
        if (status.st_nlink == 0) {
            continue; // removed by its last holder while this process waited: start again
        }
        DWORD error = ERROR_SUCCESS;
        Header* header = nullptr;
        const bool fresh = status.st_size == 0;
        if (fresh && !create) {
            error = ERROR_FILE_NOT_FOUND; // made by another process that has not finished yet
        } else if (!fresh && static_cast<uint64_t>(status.st_size) < PageSize()) {
            error = ERROR_INVALID_DATA; // too short for its header: reading it would fault
        } else if (fresh) {
            error = Reserve(fd, PageSize() + RoundToPages(size));
        }
        if (error == ERROR_SUCCESS) {
            void* page = mmap(nullptr, PageSize(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (page == MAP_FAILED) {
                error = ErrorFromErrno(errno);
            } else {
                header = static_cast<Header*>(page);
            }
        }
        if (error != ERROR_SUCCESS) {
            if (fresh && create) {
                shm_unlink(sharedName.c_str());
            }
            flock(fd, LOCK_UN);
            return error;
        }
        existed = !fresh;
        if (fresh) {
            *header = Header{size, protect, 0};
        } else if (!FitsObject(*header, status)) {
            munmap(header, PageSize());
            flock(fd, LOCK_UN);
            return ERROR_INVALID_DATA;
        }
        ++header->holders;
        const uint64_t sectionSize = header->size;
        const DWORD sectionProtect = header->protect;
        flock(fd, LOCK_UN);
        handle = std::make_shared<MappingHandle>(
            std::make_shared<Section>(std::move(owned), header, sectionSize, sectionProtect), sharedName,
            access);
        return ERROR_SUCCESS;
    }
}

struct View {
    size_t length;
    std::shared_ptr<Section> section;
};

struct ViewTable {
    std::mutex lock;
    std::map<uintptr_t, View> views; // by base address
};

ViewTable& Views() {
    static auto* table = new ViewTable; // never destroyed: views may be unmapped during exit
    return *table;
}

} // namespace

extern "C" {

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                                 DWORD sizeLow, LPCSTR name) {
    return platform::GuardedWin32<HANDLE>(nullptr, [&]() -> HANDLE {
        // Mappings of files are not offered here: only the paging file, which is what the system maps.
        if (file != INVALID_HANDLE_VALUE) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const DWORD baseProtect = protect & 0xFF; // the SEC_* flags change nothing for the paging file
        const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
        if (!KnownProtection(baseProtect) || size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::shared_ptr<MappingHandle> mapping;
        bool existed = false;
        DWORD error;
        if (!name) {
            error = CreateUnnamed(size, baseProtect, mapping);
        } else {
            const std::string sharedName = SharedMemoryName(name, error);
            error = sharedName.empty() ? error
                                       : OpenNamed(sharedName, true, size, baseProtect, FILE_MAP_ALL_ACCESS,
                                                   mapping, existed);
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
        HANDLE handle = platform::AddHandle(mapping);
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    });
}

HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
    return platform::GuardedWin32<HANDLE>(nullptr, [&]() -> HANDLE {
        if (!name) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        DWORD error = ERROR_SUCCESS;
        const std::string sharedName = SharedMemoryName(name, error);
        if (sharedName.empty()) {
            SetLastError(error);
            return nullptr;
        }
        std::shared_ptr<MappingHandle> mapping;
        bool existed = false;
        error = OpenNamed(sharedName, false, 0, 0, access, mapping, existed);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
        if ((access & FILE_MAP_WRITE) && !Writable(mapping->GetSection()->Protect())) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        return platform::AddHandle(mapping);
    });
}

LPVOID WINAPI MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes,
                              LPVOID baseAddress) {
    return platform::GuardedWin32<LPVOID>(nullptr, [&]() -> LPVOID {
        std::shared_ptr<MappingHandle> handle = platform::FindHandleAs<MappingHandle>(mapping);
        if (!handle) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const std::shared_ptr<Section>& section = handle->GetSection();
        // FILE_MAP_ALL_ACCESS holds the copy bit too; only the copy bit alone asks for a copy-on-write view.
        const bool write = (access & FILE_MAP_WRITE) != 0;
        const bool copy = (access & FILE_MAP_COPY) && !(access & (FILE_MAP_WRITE | FILE_MAP_READ));
        if (!(access & (FILE_MAP_COPY | FILE_MAP_WRITE | FILE_MAP_READ | kFileMapExecute))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A handle opened for writing may read as well.
        const DWORD handleRights =
            handle->Access() & FILE_MAP_WRITE ? handle->Access() | FILE_MAP_READ : handle->Access();
        if ((write && !Writable(section->Protect())) ||
            !(handleRights & (write ? FILE_MAP_WRITE : FILE_MAP_READ))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
        if (offset % kAllocationGranularity != 0) {
            SetLastError(ERROR_MAPPED_ALIGNMENT);
            return nullptr;
        }
        if (offset >= section->Size()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const uint64_t length = bytes ? bytes : section->Size() - offset;
        // The memory behind the mapping is whole pages; a view may reach to the end of its last page.
        if (offset + length > RoundToPages(section->Size())) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (baseAddress && reinterpret_cast<uintptr_t>(baseAddress) % PageSize() != 0) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        const int protection = PROT_READ | (write || copy ? PROT_WRITE : 0);
        const int flags = (copy ? MAP_PRIVATE : MAP_SHARED) | (baseAddress ? MAP_FIXED_NOREPLACE : 0);
        void* view = mmap(baseAddress, length, protection, flags, section->Fd(),
                          section->DataOffset() + static_cast<off_t>(offset));
        if (view == MAP_FAILED) {
            SetLastError(baseAddress ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (baseAddress &&
            view != baseAddress) { // a kernel that does not know MAP_FIXED_NOREPLACE took a hint
            munmap(view, length);
            SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        ViewTable& table = Views();
        std::lock_guard<std::mutex> guard(table.lock);
        table.views[reinterpret_cast<uintptr_t>(view)] = View{length, section};
        return view;
    });
}

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    return MapViewOfFileEx(mapping, access, offsetHigh, offsetLow, bytes, nullptr);
}

// Any address inside a view unmaps that view, as on Windows.
BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Section> released; // dropped after the lock
        ViewTable& table = Views();
        std::lock_guard<std::mutex> guard(table.lock);
        const uintptr_t address = reinterpret_cast<uintptr_t>(baseAddress);
        auto found = table.views.upper_bound(address);
        if (!baseAddress || found == table.views.begin() ||
            address >= std::prev(found)->first + std::prev(found)->second.length) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        --found;
        munmap(reinterpret_cast<void*>(found->first), found->second.length);
        released = std::move(found->second.section);
        table.views.erase(found);
        return TRUE;
    });
}

} // extern "C"
