// SPDX-License-Identifier: LGPL-2.1-or-later
// The registry value and key operations that the exports share. Each returns a Win32 error code; a null
// value name means the key's default value.
#pragma once

#include "scrivane/ComponentLibrary.h"

namespace componentlib {

// Reads a string value into buffer (size bytes). ERROR_MORE_DATA, and success with a null buffer, store the
// stored size plus 1 in needed (when not null). A value that is not REG_SZ gives ERROR_BADDB, its bytes in
// the buffer all the same.
LONG ReadStringValue(HKEY root, const char* keyPath, const char* valueName, char* buffer, unsigned long size,
                     unsigned long* needed);

// Creates the key as needed and stores text as REG_SZ with its terminator. A null text gives
// ERROR_INVALID_PARAMETER and touches nothing.
LONG WriteStringValue(HKEY root, const char* keyPath, const char* valueName, const char* text);

// Creates or opens the key and closes it.
LONG CreateKey(HKEY root, const char* keyPath);

LONG DeleteValue(HKEY root, const char* keyPath, const char* valueName);

// Creates the key as needed and stores the value with the registry type of type (REG_NONE for an unknown
// one) and exactly the given bytes.
LONG WriteTypedValue(HKEY root, const char* keyPath, const char* valueName, tagOVVALUETYPE type,
                     const unsigned char* data, unsigned long size);

// Reads a value into buffer (size bytes). Success stores the value's size in valueSize and, with a buffer,
// its type in type (when not null); ERROR_MORE_DATA stores only the size. valueSize is required.
LONG ReadTypedValue(HKEY root, const char* keyPath, const char* valueName, tagOVVALUETYPE* type,
                    unsigned char* buffer, unsigned long size, unsigned long* valueSize);

// Finds the first REG_BINARY value of the key whose bytes equal data and returns its name by the text rule
// (ERROR_MORE_DATA for a buffer too small); ERROR_BADDB when no value matches.
LONG FindValueByData(HKEY root, const char* keyPath, const unsigned char* data, unsigned long dataSize,
                     char* buffer, unsigned long size, unsigned long* needed);

} // namespace componentlib
