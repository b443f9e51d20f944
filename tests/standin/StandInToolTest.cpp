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
#include "tests/standin/StandInCases.h"
#include "tests/wmruntime/AsfInspector.h"

namespace {

std::string ExecutableDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1);
}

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

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(Word(bytes, at)) | uint32_t(Word(bytes, at + 2)) << 16;
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A string value's text, without its terminator.
std::u16string Text(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (size_t at = 0; at + 1 < bytes.size() && Word(bytes, at) != 0; at += 2) {
        text.push_back(char16_t(Word(bytes, at)));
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
    EXPECT_EQ(facts.streamCount, 1);
    ASSERT_GE(facts.formatBlock.size(), 18u);
    EXPECT_EQ(Word(facts.formatBlock, 0), 0x0161) << "Windows Media Audio 2";
    EXPECT_EQ(Word(facts.formatBlock, 2), c.outputChannels);
    EXPECT_EQ(Dword(facts.formatBlock, 4), c.outputRate);
    EXPECT_GT(facts.dataPackets, 0u);
    EXPECT_EQ(facts.dataPackets, facts.packetCount);
    // The header's play duration counts the preroll too; to the millisecond, the input's.
    const double seconds = double(facts.playDuration) / 1e7 - double(facts.preroll) / 1e3;
    EXPECT_NEAR(seconds, c.seconds, 0.001);

    const bool covered = std::find(c.options.begin(), c.options.end(), "COVER") != c.options.end();
    if (covered) {
        EXPECT_EQ(facts.contentDescription[u"Title"], u"Ballad");
        EXPECT_EQ(facts.contentDescription[u"Author"], u"The Band");
        EXPECT_EQ(Text(facts.descriptors[u"WM/AlbumTitle"].value), u"First");
        const std::string picture = Bytes(facts.descriptors[u"WM/Picture"].value);
        EXPECT_NE(picture.find(standin::CoverPng()), std::string::npos) << "the cover's bytes in WM/Picture";
    } else {
        EXPECT_EQ(facts.descriptors.count(u"WM/Picture"), 0u);
    }

    for (const std::string& name : {input, cover, output}) {
        DeleteFileA(name.c_str());
    }
    RemoveDirectoryA(directory.c_str());
}

INSTANTIATE_TEST_SUITE_P(Settings, StandInToolTest, ::testing::ValuesIn(standin::ToolCases()),
                         [](const ::testing::TestParamInfo<standin::ToolCase>& info) { return info.param.name; });

} // namespace
