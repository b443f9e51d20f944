// SPDX-License-Identifier: LGPL-2.1-or-later
// The check of a finished output before it is kept: a file of a header object (with its file properties),
// a data object and one packet, cut or spoiled at each place a runtime could leave it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/AsfSkeleton.h"
#include "tools/scrivane-encode/output/AsfFileCheck.h"

namespace scrivane_encode {
namespace {

using asf_skeleton::kPacketSize;
using asf_skeleton::Little;
using asf_skeleton::WholeFile;

// Runs the check on bytes held in memory. The lambda plays the part of a file reader, and the
// result is the reason the file falls short, or an empty string for a file worth keeping.
std::string Shortfall(const std::string& file, bool audioArrived) {
    const FileReader read = [&file](uint64_t offset, void* data, size_t size) {
        // The offset is tested first so that the subtraction cannot wrap below zero; comparing
        // size with what remains also avoids an overflow in offset + size.
        if (offset > file.size() || size > file.size() - offset) {
            return false;
        }
        std::memcpy(data, file.data() + offset, size);
        return true;
    };
    return AsfFileShortfall(read, file.size(), audioArrived);
}

TEST(AsfFileCheck, KeepsOnlyAWholeFile) {
    const std::string whole = WholeFile();
    // The whole file is the header, 50 bytes of data object and one packet, so taking the last two
    // away leaves the header's length, where the data object begins.
    const size_t headerSize = whole.size() - 50 - kPacketSize;
    std::string notAsf = whole;
    notAsf[0] = 'R';
    std::string noData = whole;
    // One flipped bit in the first byte after the header is enough to make the data object's
    // identifier that of another object.
    noData[headerSize] ^= 1;
    std::string noProperties = whole;
    // An ASF header object opens with 30 bytes of its own (identifier 16, size 8, count 4,
    // reserved 2), so byte 30 begins the identifier of the first object inside it.
    noProperties[30] ^= 1;
    std::string headerTooLong = whole;
    // Bytes 16 to 23 hold the header's declared size, little-endian; it now claims one byte more
    // than the file has.
    headerTooLong.replace(16, 8, Little(whole.size() + 1, 8));
    const struct {
        const char* what;
        std::string file;
        bool audioArrived;
        std::string shortfall;
    } cases[] = {
        {"a whole file", whole, true, ""},
        {"an empty file", "", true, "it is empty"},
        {"something else", notAsf, true, "it does not begin with an ASF header"},
        {"a header cut short", whole.substr(0, headerSize - 1), true,
         "its ASF header is cut short (" + std::to_string(headerSize - 1) + " of the " +
             std::to_string(headerSize) + " bytes it declares)"},
        {"a header declaring more than the file", headerTooLong, true, "its ASF header is cut short"},
        {"a header alone", whole.substr(0, headerSize), true, "no data object follows its ASF header"},
        {"another object after the header", noData, true, "no data object follows its ASF header"},
        {"a data object with no packet", whole.substr(0, headerSize + 50), true,
         "it holds no data packet for the audio that arrived"},
        {"a packet cut short", whole.substr(0, whole.size() - 1), true,
         "it holds no data packet for the audio that arrived"},
        {"no packet size in the header", noProperties, true, "its ASF header gives no data packet size"},
        {"no packet where no audio arrived", whole.substr(0, headerSize + 50), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string found = Shortfall(c.file, c.audioArrived);
        // Every string begins with an empty one, so the prefix test below would accept any
        // shortfall here; an empty expectation needs its own exact comparison.
        if (c.shortfall.empty()) {
            EXPECT_EQ(found, "");
        } else {
            // Searching backwards from position 0 can match only at the start, so an expectation
            // may stop early, as the one for headerTooLong does before the byte counts.
            EXPECT_EQ(found.rfind(c.shortfall, 0), 0u) << found;
        }
    }
}

} // namespace
} // namespace scrivane_encode
