// SPDX-License-Identifier: LGPL-2.1-or-later
// COVGlobalMemObj: a block of shared memory on the paging file, named so that other processes open the same
// block, and mapped whole into this process.
#include <atomic>
#include <new>

#include "scrivane/ComponentLibrary.h"

// What Create opened, shared by every object assigned from one another and freed by the last of them. The
// fields stay null until a Create succeeds, and are cleared again by a successful Destroy, so that no object
// ever unmaps or closes what another mapping has since been given.
struct GlobalMemHolder {
    HANDLE hMapping = nullptr;
    void* pView = nullptr;
    std::atomic<long> references{1};
};

namespace {

void ReleaseHolder(GlobalMemHolder* holder) {
    if (holder != nullptr && holder->references.fetch_sub(1) == 1) {
        delete holder;
    }
}

void StoreError(unsigned long* error, DWORD code) {
    if (error != nullptr) {
        *error = code;
    }
}

} // namespace

COVGlobalMemObj::COVGlobalMemObj() : m_holder(new (std::nothrow) GlobalMemHolder) {}

COVGlobalMemObj::~COVGlobalMemObj() {
    ReleaseHolder(m_holder);
}

COVGlobalMemObj& COVGlobalMemObj::operator=(COVGlobalMemObj const& other) {
    if (other.m_holder != nullptr) {
        other.m_holder->references.fetch_add(1);
    }
    ReleaseHolder(m_holder);
    m_holder = other.m_holder;
    return *this;
}

void* COVGlobalMemObj::Create(unsigned long size, char const* name, int* existed, unsigned long* error) {
    if (m_holder == nullptr) {
        StoreError(error, ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (size == 0) {
        StoreError(error, ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // unsigned long is 64 bits wide on Linux; on Windows the high word is always 0.
    const unsigned long long bytes = size;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes), name);
    if (mapping == nullptr) {
        StoreError(error, GetLastError());
        return nullptr;
    }
    if (existed != nullptr) {
        *existed = GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
    }
    void* view = MapViewOfFileEx(mapping, FILE_MAP_WRITE, 0, 0, 0, nullptr);
    if (view == nullptr) {
        StoreError(error, GetLastError());
        CloseHandle(mapping);
        return nullptr;
    }
    m_holder->hMapping = mapping;
    m_holder->pView = view;
    return view;
}

int COVGlobalMemObj::Destroy(unsigned long* error) {
    if (m_holder == nullptr || m_holder->hMapping == nullptr) {
        StoreError(error, ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!UnmapViewOfFile(m_holder->pView)) {
        StoreError(error, GetLastError());
        return 0;
    }
    CloseHandle(m_holder->hMapping);
    m_holder->hMapping = nullptr;
    m_holder->pView = nullptr;
    return 1;
}
