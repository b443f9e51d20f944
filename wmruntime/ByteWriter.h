// SPDX-License-Identifier: LGPL-2.1-or-later
// Little-endian byte building for file structures, with room reserved for fields filled in later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com.h"
#include "wmruntime/WideString.h"

namespace wmruntime {

class ByteWriter {
public:
    size_t Size() const { return bytes.size(); }
    const std::vector<BYTE>& Bytes() const { return bytes; }

    void Byte(uint8_t value) { bytes.push_back(value); }
    void Word(uint16_t value) { Number(value, 2); }
    void Dword(uint32_t value) { Number(value, 4); }
    void Qword(uint64_t value) { Number(value, 8); }

    // A GUID as Windows stores it: the first three fields little-endian, the last eight bytes as they stand.
    void Guid(const GUID& guid) {
        Dword(guid.Data1);
        Word(guid.Data2);
        Word(guid.Data3);
        Raw(guid.Data4, sizeof(guid.Data4));
    }

    void Raw(const void* data, size_t size) {
        const BYTE* begin = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    }
    void Append(const std::vector<BYTE>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    // UTF-16LE text with its terminator.
    void WideText(const WideString& text) {
        for (WCHAR unit : text) {
            Word(unit);
        }
        Word(0);
    }

    // Overwrites a field written before.
    void PatchWord(size_t at, uint16_t value) { Patch(at, value, 2); }
    void PatchDword(size_t at, uint32_t value) { Patch(at, value, 4); }
    void PatchQword(size_t at, uint64_t value) { Patch(at, value, 8); }

private:
    void Number(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
        }
    }
    void Patch(size_t at, uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
        }
    }

    std::vector<BYTE> bytes;
};

} // namespace wmruntime
