// SPDX-License-Identifier: LGPL-2.1-or-later
// A cursor over a tag block's bytes: every read is checked against what is left, so a length or count that a
// block claims can never take a reader past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scrivane_encode {

class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

    size_t Left() const { return bytes_.size(); }
    std::string_view Rest() const { return bytes_; }

    // Each takes what it names from the front, or fails and leaves the cursor as it was.
    bool Skip(uint64_t count);
    bool Take(uint64_t count, std::string_view* taken);
    bool Byte(uint8_t* value);
    bool Big16(uint16_t* value) { return Number(2, false, value); }
    bool Big24(uint32_t* value) { return Number(3, false, value); }
    bool Big32(uint32_t* value) { return Number(4, false, value); }
    bool Big64(uint64_t* value) { return Number(8, false, value); }
    bool Little16(uint16_t* value) { return Number(2, true, value); }
    bool Little32(uint32_t* value) { return Number(4, true, value); }
    bool Little64(uint64_t* value) { return Number(8, true, value); }

private:
    template <typename T> bool Number(size_t width, bool little, T* value) {
        if (bytes_.size() < width) {
            return false;
        }
        T number = 0;
        for (size_t i = 0; i < width; ++i) {
            const size_t at = little ? width - 1 - i : i;
            number = T(number << 8 | static_cast<unsigned char>(bytes_[at]));
        }
        bytes_.remove_prefix(width);
        *value = number;
        return true;
    }

    std::string_view bytes_;
};

// Multi-byte numbers at the front of `bytes`, which must hold them.
uint32_t BigEndian32(std::string_view bytes);
uint32_t LittleEndian32(std::string_view bytes);

} // namespace scrivane_encode
