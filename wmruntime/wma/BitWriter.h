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
        // A byte at a time: as much of the value as the last byte has room for.
        while (count > 0) {
            const int used = static_cast<int>(bits & 7);
            if (used == 0) {
                bytes.push_back(0);
            }
            const int room = 8 - used;
            const int take = count < room ? count : room;
            const uint32_t chunk = (value >> (count - take)) & ((1u << take) - 1);
            bytes.back() |= static_cast<uint8_t>(chunk << (room - take));
            bits += take;
            count -= take;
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
