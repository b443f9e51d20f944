// SPDX-License-Identifier: LGPL-2.1-or-later
// --list-formats: what the Windows Media runtime in use offers, narrowed by the options and an input.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

namespace encode_test {
namespace {

struct ListingCase {
    const char* arguments; // after --list-formats; IN is a 22050 Hz mono WAV file
    int status;
    const char* header;   // the first line, or part of standard error
    const char* included; // a line of the list; "" for none
    const char* excluded; // a line that must not be listed; "" for none
};

class EncodeToolListingTest : public EncodeToolTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(EncodeToolListingTest, ListsWhatTheRuntimeOffers) {
    const ListingCase& c = GetParam();
    WavFormat mono;
    mono.rate = 22050;
    mono.channels = 1;
    std::string arguments = c.arguments;
    if (arguments.find("IN") != std::string::npos) {
        arguments.replace(arguments.find("IN"), 2, judge::Quote(WriteWav("in.wav", mono)));
    }
    const ToolRun run = Run("--list-formats " + arguments);
    ASSERT_EQ(run.status, c.status) << run.errors;
    if (c.status != 0) {
        EXPECT_NE(run.errors.find(c.header), std::string::npos) << run.errors;
        return;
    }
    EXPECT_EQ(run.output.rfind(c.header, 0), 0u) << run.output;
    if (*c.included) {
        EXPECT_NE(run.output.find(std::string("\n") + c.included + "\n"), std::string::npos) << run.output;
    }
    if (*c.excluded) {
        EXPECT_EQ(run.output.find(c.excluded), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolListingTest,
    ::testing::Values(
        ListingCase{"", 0, "Formats the Windows Media runtime in use offers:",
                    "WMA 44100 Hz stereo 16-bit 128000 b/s", ""},
        ListingCase{"", 0, "Formats the Windows Media runtime in use offers:",
                    "WMA 44100 Hz stereo 16-bit quality 90 (VBR)", ""},
        ListingCase{"--codec wma --rate 22050 --channels 1", 0,
                    "Formats the Windows Media runtime in use offers (WMA, 22050 Hz, mono):",
                    "WMA 22050 Hz mono 16-bit 32000 b/s", "44100 Hz"},
        ListingCase{"IN", 0, "Formats the Windows Media runtime in use offers (WMA, 22050 Hz, mono, for ", "",
                    "stereo"},
        ListingCase{"--rate 11111", 6, "offers no format (11111 Hz)", "", ""},
        ListingCase{"--codec pro", 6, "offers no format (WMA Professional)", "", ""},
        ListingCase{"IN IN", 2, "at most one input file", "", ""}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace encode_test
