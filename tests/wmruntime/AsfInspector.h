// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads back what the runtime's tests check in an ASF file's header, following the ASF specification on its
// own so that the writer's layout is checked against the format rather than against itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AsfDescriptor {
    int type; // the extended content description's value type
    std::vector<uint8_t> value;
};

struct AsfFacts {
    uint64_t fileSize = 0;
    uint64_t packetCount = 0;
    uint64_t playDuration = 0; // 100 ns units, preroll included
    uint64_t preroll = 0;      // milliseconds
    uint32_t flags = 0;
    uint32_t minPacketSize = 0;
    uint32_t maxPacketSize = 0;
    int streamCount = 0;
    int streamNumber = 0;
    std::vector<uint8_t> formatBlock; // the stream's WAVEFORMATEX with its codec bytes
    std::vector<std::u16string> languages;
    int streamLanguageIndex = -1;
    std::u16string streamName;
    uint32_t bufferSize = 0;                                     // extended stream properties, milliseconds
    uint32_t averageBitrate = 0;                                 // stream bitrate properties, bits per second
    std::map<std::u16string, std::u16string> contentDescription; // Title, Author, ...: those with a length
    std::map<std::u16string, AsfDescriptor> descriptors;         // the extended content description
    std::map<std::u16string, AsfDescriptor> library; // the Metadata Library's records of the file, language 0
    uint64_t headerSize = 0;                                     // the Header Object
    uint64_t dataObjectSize = 0;
    uint64_t dataPackets = 0;
};

// False, with a reason, when the file's header cannot be read as ASF.
bool InspectAsf(const std::string& path, AsfFacts* facts, std::string* problem);
