// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/TagBytes.h"

namespace scrivane_encode {

bool ByteCursor::Skip(uint64_t count) {
    // Compared at 64 bits, before the cast: where size_t has 32 bits, a claimed 2^32 + 1 would
    // otherwise shrink to 1 and pass.
    if (count > bytes_.size()) {
        return false;
    }
    bytes_.remove_prefix(size_t(count));
    return true;
}

// `taken` is a view, not a copy, so it lasts only as long as the bytes under the cursor.
bool ByteCursor::Take(uint64_t count, std::string_view* taken) {
    if (count > bytes_.size()) {
        return false;
    }
    *taken = bytes_.substr(0, size_t(count));
    bytes_.remove_prefix(size_t(count));
    return true;
}

bool ByteCursor::Byte(uint8_t* value) {
    if (bytes_.empty()) {
        return false;
    }
    *value = static_cast<uint8_t>(bytes_[0]);
    bytes_.remove_prefix(1);
    return true;
}

// Fewer than four bytes give 0, as the failed read leaves `value` alone.
uint32_t BigEndian32(std::string_view bytes) {
    uint32_t value = 0;
    ByteCursor(bytes).Big32(&value);
    return value;
}

uint32_t LittleEndian32(std::string_view bytes) {
    uint32_t value = 0;
    ByteCursor(bytes).Little32(&value);
    return value;
}

} // namespace scrivane_encode
