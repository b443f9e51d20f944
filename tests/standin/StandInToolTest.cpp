// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-encode.exe under Wine, end to end: the tool builds its graph in Wine's filter graph manager, the
// filter encodes through the runtime stand-in beside it, and the file it leaves is read back as ASF: the
// stream's format, the duration of the input, the tags and the cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <process.h>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/standin/StandInChecks.h"

namespace {

using standin::ExecutableDirectory;

// The tool's exit status.
intptr_t RunTool(const std::vector<std::string>& arguments) {
    const std::string tool = ExecutableDirectory() + "scrivane-encode.exe";
    std::vector<std::string> quoted;
    for (const std::string& argument : arguments) {
        quoted.push_back("\"" + argument + "\"");
    }
    std::vector<const char*> argv = {"scrivane-encode.exe"};
    for (const std::string& argument : quoted) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    return _spawnv(_P_WAIT, tool.c_str(), argv.data());
}

// A string value's text, without its terminator.
std::u16string Text(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (size_t at = 0; at + 1 < bytes.size() && standin::Word(bytes, at) != 0; at += 2) {
        text.push_back(char16_t(standin::Word(bytes, at)));
    }
    return text;
}

class StandInToolTest : public ::testing::TestWithParam<standin::ToolCase> {};

TEST_P(StandInToolTest, WritesTheFileOfTheSettings) {
    const standin::ToolCase& c = GetParam();
    const std::string directory = ExecutableDirectory() + "standin-tool-" + c.name + "\\";
    CreateDirectoryA(directory.c_str(), nullptr);
    const std::string input = directory + "in.wav";
    const std::string cover = directory + "cover.png";
    const std::string output = directory + "out.wma";
    std::ofstream(input, std::ios::binary) << standin::MakeInput(c);
    std::ofstream(cover, std::ios::binary) << standin::CoverPng();
    DeleteFileA(output.c_str());

    std::vector<std::string> arguments = standin::Options(c, cover);
    arguments.insert(arguments.begin(), "--quiet");
    arguments.push_back(input);
    arguments.push_back(output);
    ASSERT_EQ(RunTool(arguments), 0);

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(output, &facts, &problem)) << problem;
    standin::ExpectStream(facts, c.outputRate, c.outputChannels, c.seconds);
    const bool covered = std::find(c.options.begin(), c.options.end(), "COVER") != c.options.end();
    standin::ExpectTitleAndCover(facts, covered);
    if (covered) {
        EXPECT_EQ(facts.contentDescription[u"Author"], u"The Band");
        EXPECT_EQ(Text(facts.descriptors[u"WM/AlbumTitle"].value), u"First");
    }

    for (const std::string& name : {input, cover, output}) {
        DeleteFileA(name.c_str());
    }
    RemoveDirectoryA(directory.c_str());
}

INSTANTIATE_TEST_SUITE_P(Settings, StandInToolTest, ::testing::ValuesIn(standin::ToolCases()),
                         [](const ::testing::TestParamInfo<standin::ToolCase>& info) { return info.param.name; });

} // namespace
