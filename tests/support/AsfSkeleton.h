// SPDX-License-Identifier: LGPL-2.1-or-later
// The smallest file with what a finished Windows Media file must hold: a header object with its file
// properties (and a padding object), the data object and one data packet of filler, as the ASF specification
// lays them out. Not audio: for the checks that look at a file's structure before keeping it.
#pragma once

#include <cstdint>
#include <string>

namespace asf_skeleton {

const unsigned kPacketSize = 64;

inline std::string Little(uint64_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i, value >>= 8) {
        bytes += char(value & 0xFF);
    }
    return bytes;
}

const std::string kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kDataGuid("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kFilePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);

// The header object's size is the file's size less 50 and one packet.
inline std::string WholeFile() {
    const std::string properties = kFilePropertiesGuid + Little(104, 8) + std::string(68, '\0') +
                                   Little(kPacketSize, 4) + Little(kPacketSize, 4) + Little(0, 4);
    const std::string padding = std::string(16, '\x55') + Little(40, 8) + std::string(16, '\0');
    const std::string objects = properties + padding;
    const std::string header =
        kHeaderGuid + Little(30 + objects.size(), 8) + Little(2, 4) + "\x01\x02" + objects;
    const std::string data = kDataGuid + Little(50 + kPacketSize, 8) + std::string(26, '\0');
    return header + data + std::string(kPacketSize, '\x82');
}

} // namespace asf_skeleton
