// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading an ASF header for the runtime's tests.
#include "tests/wmruntime/AsfInspector.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// GUIDs in the byte order of the file.
using Guid = std::vector<uint8_t>;

Guid ParseGuid(const char* text) {
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": the first three groups are little-endian on disk.
    auto hex = [&](int at) {
        return static_cast<uint8_t>(std::stoi(std::string(text + at, 2), nullptr, 16));
    };
    return {hex(6),  hex(4),  hex(2),  hex(0),  hex(11), hex(9),  hex(16), hex(14),
            hex(19), hex(21), hex(24), hex(26), hex(28), hex(30), hex(32), hex(34)};
}

class Reader {
public:
    Reader(const std::vector<uint8_t>& data, size_t begin, size_t end) : bytes(data), at(begin), limit(end) {}
    bool Has(size_t count) const { return at + count <= limit; }
    size_t Position() const { return at; }
    void Seek(size_t position) { at = position; }
    uint64_t Number(int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
        }
        at += size;
        return value;
    }
    Guid GuidAt() {
        Guid guid(bytes.begin() + at, bytes.begin() + at + 16);
        at += 16;
        return guid;
    }
    std::vector<uint8_t> Raw(size_t count) {
        std::vector<uint8_t> raw(bytes.begin() + at, bytes.begin() + at + count);
        at += count;
        return raw;
    }
    // UTF-16LE text of that many bytes, without its terminator.
    std::u16string Text(size_t count) {
        std::u16string text;
        for (size_t i = 0; i + 1 < count; i += 2) {
            text.push_back(static_cast<char16_t>(bytes[at + i] | bytes[at + i + 1] << 8));
        }
        at += count;
        while (!text.empty() && text.back() == 0) {
            text.pop_back();
        }
        return text;
    }

private:
    const std::vector<uint8_t>& bytes;
    size_t at;
    size_t limit;
};

const Guid kHeader = ParseGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
const Guid kData = ParseGuid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
const Guid kFileProperties = ParseGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
const Guid kStreamProperties = ParseGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
const Guid kHeaderExtension = ParseGuid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
const Guid kLanguageList = ParseGuid("7C4346A9-EFE0-4BFC-B229-393EDE415C85");
const Guid kExtendedStreamProperties = ParseGuid("14E6A5CB-C672-4332-8399-A96952065B5A");
const Guid kContentDescription = ParseGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
const Guid kExtendedContentDescription = ParseGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
const Guid kAudioMedia = ParseGuid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
const Guid kMetadataLibrary = ParseGuid("44231C94-9498-49D1-A141-1D134E457054");
const Guid kStreamBitrateProperties = ParseGuid("7BF875CE-468D-11D1-8D82-006097C9A2B2");

bool ReadObjects(const std::vector<uint8_t>& bytes, size_t begin, size_t end, AsfFacts* facts,
                 std::string* problem);

void FileProperties(Reader& in, AsfFacts* facts) {
    in.GuidAt();
    facts->fileSize = in.Number(8);
    in.Number(8);
    facts->packetCount = in.Number(8);
    facts->playDuration = in.Number(8);
    in.Number(8);
    facts->preroll = in.Number(8);
    facts->flags = static_cast<uint32_t>(in.Number(4));
    facts->minPacketSize = static_cast<uint32_t>(in.Number(4));
    facts->maxPacketSize = static_cast<uint32_t>(in.Number(4));
}

bool StreamProperties(Reader& in, AsfFacts* facts, std::string* problem) {
    if (in.GuidAt() != kAudioMedia) {
        *problem = "a stream that is not audio";
        return false;
    }
    in.GuidAt();
    in.Number(8);
    const size_t typeSize = in.Number(4);
    in.Number(4);
    facts->streamNumber = static_cast<int>(in.Number(2) & 0x7F);
    in.Number(4);
    facts->formatBlock = in.Raw(typeSize);
    ++facts->streamCount;
    return true;
}

void LanguageList(Reader& in, AsfFacts* facts) {
    const uint64_t count = in.Number(2);
    for (uint64_t i = 0; i < count; ++i) {
        const size_t length = in.Number(1);
        facts->languages.push_back(in.Text(length));
    }
}

void ExtendedStreamProperties(Reader& in, AsfFacts* facts) {
    in.Number(8);
    in.Number(8);
    in.Number(4);
    facts->bufferSize = static_cast<uint32_t>(in.Number(4));
    in.Raw(4 * 6); // initial fullness, the alternate bucket, largest object, flags
    in.Number(2);
    facts->streamLanguageIndex = static_cast<int>(in.Number(2));
    in.Number(8);
    const uint64_t names = in.Number(2);
    in.Number(2);
    for (uint64_t i = 0; i < names; ++i) {
        in.Number(2);
        facts->streamName = in.Text(in.Number(2));
    }
}

void ContentDescription(Reader& in, AsfFacts* facts) {
    static const char16_t* const names[] = {u"Title", u"Author", u"Copyright", u"Description", u"Rating"};
    size_t lengths[5];
    for (size_t& length : lengths) {
        length = in.Number(2);
    }
    for (size_t i = 0; i < 5; ++i) {
        if (lengths[i] != 0) {
            facts->contentDescription[names[i]] = in.Text(lengths[i]);
        }
    }
}

void ExtendedContentDescription(Reader& in, AsfFacts* facts) {
    const uint64_t count = in.Number(2);
    for (uint64_t i = 0; i < count; ++i) {
        const std::u16string name = in.Text(in.Number(2));
        AsfDescriptor descriptor;
        descriptor.type = static_cast<int>(in.Number(2));
        descriptor.value = in.Raw(in.Number(2));
        facts->descriptors[name] = descriptor;
    }
}

// Records: language index, stream number, name length, data type, data length (32 bits), name, data.
void MetadataLibrary(Reader& in, AsfFacts* facts) {
    const uint64_t count = in.Number(2);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t language = in.Number(2);
        const uint64_t stream = in.Number(2);
        const size_t nameLength = in.Number(2);
        AsfDescriptor record;
        record.type = static_cast<int>(in.Number(2));
        const size_t dataLength = in.Number(4);
        const std::u16string name = in.Text(nameLength);
        record.value = in.Raw(dataLength);
        if (language == 0 && stream == 0) {
            facts->library[name] = record;
        }
    }
}

bool ReadObjects(const std::vector<uint8_t>& bytes, size_t begin, size_t end, AsfFacts* facts,
                 std::string* problem) {
    Reader in(bytes, begin, end);
    while (in.Position() < end) {
        if (!in.Has(24)) {
            *problem = "an object runs past its container";
            return false;
        }
        const size_t start = in.Position();
        const Guid id = in.GuidAt();
        const uint64_t size = in.Number(8);
        if (size < 24 || start + size > end) {
            *problem = "an object size out of range";
            return false;
        }
        Reader body(bytes, in.Position(), start + size);
        if (id == kFileProperties) {
            FileProperties(body, facts);
        } else if (id == kStreamProperties) {
            if (!StreamProperties(body, facts, problem)) {
                return false;
            }
        } else if (id == kHeaderExtension) {
            body.GuidAt();
            body.Number(2);
            const size_t dataSize = body.Number(4);
            if (!ReadObjects(bytes, body.Position(), body.Position() + dataSize, facts, problem)) {
                return false;
            }
        } else if (id == kLanguageList) {
            LanguageList(body, facts);
        } else if (id == kExtendedStreamProperties) {
            ExtendedStreamProperties(body, facts);
        } else if (id == kContentDescription) {
            ContentDescription(body, facts);
        } else if (id == kExtendedContentDescription) {
            ExtendedContentDescription(body, facts);
        } else if (id == kMetadataLibrary) {
            MetadataLibrary(body, facts);
        } else if (id == kStreamBitrateProperties && body.Has(8)) {
            body.Number(2); // one record: flags with the stream number, and its average
            body.Number(2);
            facts->averageBitrate = static_cast<uint32_t>(body.Number(4));
        }
        in.Seek(start + size);
    }
    return true;
}

} // namespace

bool InspectAsf(const std::string& path, AsfFacts* facts, std::string* problem) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    Reader in(bytes, 0, bytes.size());
    if (!in.Has(30) || in.GuidAt() != kHeader) {
        *problem = "no ASF header object";
        return false;
    }
    facts->headerSize = in.Number(8);
    if (facts->headerSize + 50 > bytes.size()) {
        *problem = "the header object runs past the file";
        return false;
    }
    if (!ReadObjects(bytes, 30, facts->headerSize, facts, problem)) {
        return false;
    }
    in.Seek(facts->headerSize);
    if (in.GuidAt() != kData) {
        *problem = "no data object after the header";
        return false;
    }
    facts->dataObjectSize = in.Number(8);
    in.GuidAt();
    facts->dataPackets = in.Number(8);
    return true;
}
