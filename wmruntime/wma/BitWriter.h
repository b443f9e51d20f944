// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes bits most significant first, as the format's readers take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wmruntime/wma/Tables.h"

namespace wmruntime::wma {

class BitWriter {
public:
    // value's low `count` bits, count at most 32.
    void Put(uint32_t value, int count) {
        if (count == 0) {
            return;
        }
        value &= 0xFFFFFFFFu >> (32 - count);
        const int room = static_cast<int>(-bits & 7); // free bits of the last byte
        bits += count;
        if (count <= room) {
            bytes.back() |= static_cast<uint8_t>(value << (room - count));
            return;
        }
        count -= room;
        if (room > 0) {
            bytes.back() |= static_cast<uint8_t>(value >> count);
        }
        for (; count >= 8; count -= 8) {
            bytes.push_back(static_cast<uint8_t>(value >> (count - 8)));
        }
        if (count > 0) {
            bytes.push_back(static_cast<uint8_t>(value << (8 - count)));
        }
    }
    void Put(const Code& code) { Put(code.bits, code.length); }
    void PutBit(uint32_t bit) { Put(bit, 1); }
    // Bits written so far.
    int64_t Size() const { return bits; }
    // Appends what another writer holds, bit for bit.
    void Append(const BitWriter& other) {
        for (int64_t at = 0; at < other.bits; ++at) {
            PutBit((other.bytes[static_cast<size_t>(at >> 3)] >> (7 - (at & 7))) & 1u);
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    void Clear() {
        bytes.clear();
        bits = 0;
    }

private:
    std::vector<uint8_t> bytes;
    int64_t bits = 0;
};

} // namespace wmruntime::wma
