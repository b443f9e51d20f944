// SPDX-License-Identifier: LGPL-2.1-or-later
// The module as a Windows application loads it, under Wine: Wine's filter graph, its File Source (Async) and
// WAVE parser found by AddSourceFilter and Render, and our filter from scrivane.ax through its class
// factory, encoding through the runtime stand-in beside the program. Each row of settings gives a file
// whose header is read back: the stream's format, the duration of the input, the tags and the cover.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "tests/standin/ApplicationGraph.h"
#include "tests/standin/StandInCases.h"
#include "tests/wmruntime/AsfInspector.h"

namespace {

using standin::GraphCase;

std::string ExecutableDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1);
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(Word(bytes, at)) | uint32_t(Word(bytes, at + 2)) << 16;
}

// SCRIVANE_STANDIN_KEEP names a folder that keeps the files, for the Linux build to compare with its own.
std::string KeptFolder() {
    const char* folder = std::getenv("SCRIVANE_STANDIN_KEEP");
    return folder && *folder ? std::string(folder) + "\\" : std::string();
}

class StandInGraphTest : public ::testing::TestWithParam<GraphCase> {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override {
        _putenv("SCRIVANE_ENCODER_THREADS=");
        CoUninitialize();
    }
};

TEST_P(StandInGraphTest, AnApplicationsGraphWritesTheFileOfTheSettings) {
    const GraphCase& c = GetParam();
    const std::string kept = KeptFolder();
    const std::string song = ExecutableDirectory() + "standin-graph-" + c.name + ".wav";
    const std::string output = (kept.empty() ? ExecutableDirectory() + "standin-graph-" : kept) + c.name + ".wma";
    std::ofstream(song, std::ios::binary) << standin::Song(c.inputChannels);
    DeleteFileA(output.c_str());
    standin::EncodeThroughGraph(c, song, output);
    ASSERT_FALSE(HasFatalFailure());

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(output, &facts, &problem)) << problem;
    ASSERT_GE(facts.formatBlock.size(), 18u);
    EXPECT_EQ(Word(facts.formatBlock, 0), 0x0161) << "Windows Media Audio 2";
    EXPECT_EQ(Word(facts.formatBlock, 2), c.outputChannels);
    EXPECT_EQ(Dword(facts.formatBlock, 4), 44100u);
    EXPECT_GT(facts.dataPackets, 0u);
    const double seconds = double(facts.playDuration) / 1e7 - double(facts.preroll) / 1e3;
    EXPECT_NEAR(seconds, standin::kSongSeconds, 0.001) << "the song's length";
    if (c.tagged) {
        EXPECT_EQ(facts.contentDescription[u"Title"], u"Ballad");
        const std::vector<uint8_t>& picture = facts.descriptors[u"WM/Picture"].value;
        EXPECT_NE(std::string(picture.begin(), picture.end()).find(standin::CoverPng()), std::string::npos)
            << "the cover's bytes in WM/Picture";
    }
    DeleteFileA(song.c_str());
    if (kept.empty()) {
        DeleteFileA(output.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, StandInGraphTest, ::testing::ValuesIn(standin::kGraphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) { return info.param.name; });

} // namespace
