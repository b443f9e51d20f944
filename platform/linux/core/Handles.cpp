// SPDX-License-Identifier: LGPL-2.1-or-later
// The handle table: HANDLE values for kernel objects, and CloseHandle.
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/handles.h"
#include "platform/linux/sdk/kernel.h"

namespace platform {
namespace {

// Handle values are multiples of four, as on Windows, and are never reused within a process, so a stale
// handle is refused instead of silently naming a newer object.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> objects;
    UINT_PTR next = 4;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable; // never destroyed: threads may close handles during exit
    return *table;
}

} // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    if (!object) {
        return nullptr;
    }
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    const UINT_PTR value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> removed; // released after the lock, its destructor may use the table
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (found == table.objects.end()) {
        return false;
    }
    removed = std::move(found->second);
    table.objects.erase(found);
    return true;
}

} // namespace platform

extern "C" BOOL WINAPI CloseHandle(HANDLE handle) {
    if (!platform::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
