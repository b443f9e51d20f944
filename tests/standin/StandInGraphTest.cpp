// SPDX-License-Identifier: LGPL-2.1-or-later
// The module as a Windows application loads it, under Wine: Wine's filter graph, its File Source (Async) and
// WAVE parser found by AddSourceFilter and Render, and our filter from scrivane.ax through its class
// factory, encoding through the runtime stand-in beside the program. Each row of settings gives a file
// whose header is read back: the stream's format, the duration of the input, the tags and the cover.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/com.h"
#include "tests/standin/ApplicationGraph.h"
#include "tests/standin/StandInChecks.h"

namespace {

using standin::ExecutableDirectory;
using standin::GraphCase;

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
    standin::ExpectStream(facts, 44100, c.outputChannels, standin::kSongSeconds);
    standin::ExpectTitleAndCover(facts, c.tagged);
    DeleteFileA(song.c_str());
    if (kept.empty()) {
        DeleteFileA(output.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, StandInGraphTest, ::testing::ValuesIn(standin::kGraphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) { return info.param.name; });

} // namespace
