// SPDX-License-Identifier: LGPL-2.1-or-later
// The layout read here is the one the ASF specification publishes: the Header Object (30 bytes: GUID, size,
// object count, two reserved bytes) holding the File Properties Object, whose minimum data packet size is at
// offset 92, then the Data Object (50 bytes before its packets). Every object begins with its GUID and its
// 64-bit size, little-endian.
#include "tools/scrivane-encode/output/AsfFileCheck.h"

#include <cstring>

namespace scrivane_encode {

namespace {

// Judges whether a finished ASF file is whole, reading it only through a caller's read function,
// so the bytes may come from a file or from memory. Each object is read as a GUID and a size, and
// the size leads to the next object. AsfFileShortfall goes from the header to the data object and
// then, if audio arrived, compares the bytes left with one packet. It returns a phrase naming the
// first thing lacking, or an empty string when nothing is.
typedef unsigned char Guid[16];

// 75B22630-668E-11CF-A6D9-00AA0062CE6C
const Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 75B22636-668E-11CF-A6D9-00AA0062CE6C
const Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 8CABDCA1-A947-11CF-8EE4-00C00C205365
const Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

const uint64_t kHeaderObjectSize = 30;
const uint64_t kObjectHeaderSize = 24;
const uint64_t kDataObjectHeaderSize = 50;
const uint64_t kFilePropertiesSize = 104;
const uint64_t kMinimumPacketSizeOffset = 92;

// Builds the value from the last byte down, whatever the machine's own byte order: 80 0C 00 00
// gives 0x0C80, or 3200.
uint64_t Little(const unsigned char* bytes, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

struct ObjectHead {
    Guid id;
    uint64_t size;
};

bool ReadObjectHead(const FileReader& read, uint64_t offset, ObjectHead* head) {
    unsigned char bytes[kObjectHeaderSize];
    if (!read(offset, bytes, sizeof bytes)) {
        return false;
    }
    std::memcpy(head->id, bytes, sizeof head->id);
    // The size follows the 16 bytes of the GUID and counts the whole object, these 24 bytes
    // included.
    head->size = Little(bytes + 16, 8);
    return true;
}

bool Is(const ObjectHead& head, const Guid& id) {
    return std::memcmp(head.id, id, sizeof(Guid)) == 0;
}

// The minimum data packet size the header's File Properties Object gives; 0 when it has none.
uint64_t PacketSize(const FileReader& read, uint64_t headerSize) {
    for (uint64_t at = kHeaderObjectSize; at + kObjectHeaderSize <= headerSize;) {
        ObjectHead head;
        // A size below 24 cannot be real, and 0 would keep the loop in place for ever. Comparing
        // with what is left, not adding to `at`, keeps a huge size from wrapping round.
        if (!ReadObjectHead(read, at, &head) || head.size < kObjectHeaderSize || head.size > headerSize - at) {
            return 0;
        }
        if (Is(head, kFilePropertiesObject)) {
            unsigned char size[4];
            return head.size >= kFilePropertiesSize && read(at + kMinimumPacketSizeOffset, size, sizeof size)
                       ? Little(size, 4)
                       : 0;
        }
        at += head.size;
    }
    return 0;
}

} // namespace

uint64_t AsfHeaderSize(const unsigned char* start, size_t size) {
    ObjectHead header;
    const FileReader read = [start, size](uint64_t offset, void* data, size_t wanted) {
        // The offset is tested first so that the subtraction cannot go below zero.
        if (offset > size || wanted > size - offset) {
            return false;
        }
        std::memcpy(data, start + offset, wanted);
        return true;
    };
    // Gives the size the header declares, which may exceed the bytes passed in; 24 bytes are
    // enough to read it.
    return ReadObjectHead(read, 0, &header) && Is(header, kHeaderObject) ? header.size : 0;
}

std::string AsfFileShortfall(const FileReader& read, uint64_t fileSize, bool audioArrived) {
    ObjectHead header;
    if (fileSize < kHeaderObjectSize || !ReadObjectHead(read, 0, &header) || !Is(header, kHeaderObject)) {
        return fileSize == 0 ? "it is empty" : "it does not begin with an ASF header";
    }
    if (header.size < kHeaderObjectSize || header.size > fileSize) {
        return "its ASF header is cut short (" + std::to_string(fileSize) + " of the " +
               std::to_string(header.size) + " bytes it declares)";
    }
    ObjectHead data;
    if (header.size + kDataObjectHeaderSize > fileSize || !ReadObjectHead(read, header.size, &data) ||
        !Is(data, kDataObject)) {
        return "no data object follows its ASF header";
    }
    // Without audio, a header and a data object are all that is expected, so the packet check is
    // skipped.
    if (!audioArrived) {
        return std::string();
    }
    const uint64_t packetSize = PacketSize(read, header.size);
    if (packetSize == 0) {
        return "its ASF header gives no data packet size";
    }
    // The checks above ensure that this subtraction cannot wrap. With 10000 bytes, a 5000-byte
    // header and 3200-byte packets, 4950 bytes remain, enough for one packet; an 8000-byte file
    // leaves 2950 and falls short.
    if (fileSize - header.size - kDataObjectHeaderSize < packetSize) {
        return "it holds no data packet for the audio that arrived";
    }
    return std::string();
}

} // namespace scrivane_encode
