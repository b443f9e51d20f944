// SPDX-License-Identifier: LGPL-2.1-or-later
// Filling the Reg* functions' name and data buffers.
#include "registry/RegistryBuffers.h"

#include <cstring>

#include "platform/linux/sdk/registry.h"

namespace platform::registry {
namespace {

// Checks and fills caller buffers for values and names already read from a store. Callers must ask
// first, with NameFits or CheckDataRoom, because StoreName and StoreData copy without checking the
// room themselves. Only the string types get a missing terminator added on reading.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

} // namespace

bool NameFits(const std::string& name, DWORD length) {
    return name.size() < length;
}

void StoreName(const std::string& name, LPSTR target, LPDWORD length) {
    std::memcpy(target, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
}

void StoreCutName(const std::string& name, LPSTR target, DWORD length) {
    if (!length) {
        return;
    }
    // Relies on the name not fitting, so that it has at least length - 1 bytes to read: "Version"
    // in 4 bytes becomes "Ver".
    std::memcpy(target, name.data(), length - 1);
    target[length - 1] = 0;
}

LSTATUS CheckDataRoom(const ValueRecord& value, LPBYTE data, LPDWORD dataSize) {
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (!data || *dataSize >= size) {
        return ERROR_SUCCESS;
    }
    *dataSize = size;
    return ERROR_MORE_DATA;
}

void StoreData(const ValueRecord& value, LPBYTE data, LPDWORD dataSize) {
    const std::vector<BYTE>& bytes = value.data;
    if (data && !bytes.empty()) {
        // Read before the size is overwritten below. A REG_SZ stored as 3 bytes without a
        // terminator gets one in an 8-byte buffer, none in a 3-byte one, and is reported as 3 both
        // times.
        const DWORD capacity = *dataSize;
        std::memcpy(data, bytes.data(), bytes.size());
        if (IsStringType(value.type) && bytes.back() != 0 && bytes.size() < capacity) {
            data[bytes.size()] = 0;
        }
    }
    SetIfGiven(dataSize, static_cast<DWORD>(bytes.size()));
}

} // namespace platform::registry
