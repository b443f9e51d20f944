// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the registry: how the Reg* functions fill their callers' name and data buffers, as
// the ANSI functions of Windows do (lengths in bytes, names reported without their terminator).
#pragma once

#include <string>

#include "registry/RegistryStore.h"

namespace platform::registry {

// Stores value through an optional out parameter.
template <typename T> void SetIfGiven(T* target, const T& value) {
    if (target) {
        *target = value;
    }
}

// A name fits a buffer of length bytes when its terminator fits too.
bool NameFits(const std::string& name, DWORD length);

// Copies a name that fits, with its terminator, and reports its length without the terminator.
void StoreName(const std::string& name, LPSTR target, LPDWORD length);

// Copies as much of a name that does not fit as a buffer of length bytes holds, terminated; nothing for an
// empty buffer.
void StoreCutName(const std::string& name, LPSTR target, DWORD length);

// ERROR_MORE_DATA, with the stored size reported in dataSize, when a data buffer is given and is too small
// for the value's bytes.
LSTATUS CheckDataRoom(const ValueRecord& value, LPBYTE data, LPDWORD dataSize);

// Copies the value's bytes into a data buffer that holds them (when given) and reports the stored size (when
// dataSize is given). Like Windows, a string whose stored bytes lack their terminator gets one when the
// buffer has room for it; the reported size stays the stored size.
void StoreData(const ValueRecord& value, LPBYTE data, LPDWORD dataSize);

} // namespace platform::registry
