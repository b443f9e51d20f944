// SPDX-License-Identifier: LGPL-2.1-or-later
// The same file from both targets. scrivane-encode of this build and the Windows build's, under Wine with
// the runtime stand-in built for Windows, encode the same input with the same settings; and the graph an
// application builds runs here and in the Windows build's graph test under Wine. Each pair of files is the
// same bytes but for the file ID and the creation date, which differ per run by design, and FFmpeg decodes
// the Windows-made file without a warning, to the input's length. Our encoder writes on both targets: the
// Windows stand-in has no other.
//
// The Windows build is the one at SCRIVANE_WINDOWS_BUILD (scripts/test.sh builds both targets before it
// runs either suite); what of it is out of date is built first, so that it holds these sources. A run
// without a Windows build is skipped and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "tests/standin/ApplicationGraph.h"
#include "tests/standin/StandInCases.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWindowsBuild = SCRIVANE_WINDOWS_BUILD;
const fs::path kSourceDirectory = SCRIVANE_SOURCE_DIR;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The object GUIDs of the ASF header that hold what differs per run, as the file stores them.
const unsigned char kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const unsigned char kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

uint64_t Qword(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    }
    return value;
}

// The file with its per-run fields zeroed: the File Properties Object's file ID (16 bytes at 24) and
// creation date (8 bytes at 48), and the Data Object's file ID (16 bytes at 24). Empty when the header's
// objects cannot be walked to them.
std::string WithoutRunFields(std::string bytes) {
    // The Header Object: GUID, size, object count, two reserved bytes; its objects follow.
    if (bytes.size() < 30) {
        return {};
    }
    const uint64_t headerSize = Qword(bytes, 16);
    bool fileProperties = false;
    for (size_t at = 30; at + 24 <= headerSize && at + 24 <= bytes.size();) {
        const uint64_t size = Qword(bytes, at + 16);
        if (size < 24) {
            return {};
        }
        if (std::memcmp(&bytes[at], kFilePropertiesObject, 16) == 0 && at + 56 <= bytes.size()) {
            std::fill_n(&bytes[at + 24], 16, '\0');
            std::fill_n(&bytes[at + 48], 8, '\0');
            fileProperties = true;
        }
        at += size_t(size);
    }
    if (!fileProperties || headerSize + 40 > bytes.size() ||
        std::memcmp(&bytes[size_t(headerSize)], kDataObject, 16) != 0) {
        return {};
    }
    std::fill_n(&bytes[size_t(headerSize) + 24], 16, '\0');
    return bytes;
}

// Where two files first differ, in words.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(at.first - a.begin());
}

std::string WindowsPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string Arguments(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += " " + judge::Quote(word);
    }
    return text;
}

// Brings the Windows build's stand-in, tool and graph test up to date, once per run; what went wrong, or
// empty.
const std::string& WindowsBuildProblem() {
    static const std::string problem = [] {
        int status = -1;
        const std::string build = judge::Capture("cmake --build " + judge::Quote(kWindowsBuild.string()) +
                                                     " -j 2 --target wmvcore scrivane_standin_copies standin_graph_test 2>&1",
                                                 &status);
        return status == 0 ? std::string() : "the Windows build of the stand-in failed:\n" + build;
    }();
    return problem;
}

// A program of the Windows build's bin/standin under Wine, with the stand-in chosen for wmvcore.dll: what
// it printed, and its exit status in *status.
std::string RunUnderWine(const std::string& program, const std::string& arguments, int* status,
                         const std::string& environment = "") {
    return judge::Capture("WINEDLLOVERRIDES='mscoree,mshtml=;wmvcore=n' " + environment + " " +
                              judge::Quote((kSourceDirectory / "scripts" / "wine-run.sh").string()) + " --prefix " +
                              judge::Quote((kWindowsBuild / "wineprefix").string()) + " " +
                              judge::Quote((kWindowsBuild / "bin" / "standin" / program).string()) + arguments +
                              " 2>&1",
                          status);
}

// The two files are the same but for what differs per run.
void ExpectSameBytes(const fs::path& linuxFile, const fs::path& windowsFile) {
    const std::string linuxBytes = WithoutRunFields(ReadBytes(linuxFile));
    const std::string windowsBytes = WithoutRunFields(ReadBytes(windowsFile));
    ASSERT_FALSE(linuxBytes.empty()) << "the Linux file's header";
    ASSERT_FALSE(windowsBytes.empty()) << "the Windows file's header";
    EXPECT_TRUE(linuxBytes == windowsBytes) << FirstDifference(linuxBytes, windowsBytes);
}

// FFmpeg reads the file without a warning: one WMA stream of the rate and channels, the input's length.
void ExpectFfmpegReadsIt(const fs::path& file, DWORD rate, WORD channels, double seconds) {
    // Any message at all at the warning level is a fault of the file. The command-line tool's guess of a
    // speaker layout is not: a WMA format block names none, so FFmpeg would note a guess for every such file.
    int status = -1;
    const std::string messages = judge::Capture("ffmpeg -nostdin -v warning -guess_layout_max 0 -i " +
                                                    judge::Quote(file.string()) + " -f null - 2>&1",
                                                &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messages, "") << "FFmpeg's warnings on the Windows-made file";

    const judge::StreamInfo info = judge::Probe(file.string());
    EXPECT_EQ(info.streams, 1) << "one audio stream";
    EXPECT_EQ(judge::Capture("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 " +
                             judge::Quote(file.string())),
              "wmav2\n");
    EXPECT_EQ(info.sampleRate, int(rate));
    EXPECT_EQ(info.channels, channels);
    EXPECT_NEAR(info.duration, seconds, 0.001) << "the input's length";
    const std::vector<float> decoded = judge::Decode(file.string());
    const size_t inputFrames = size_t(seconds * rate);
    EXPECT_GE(decoded.size() / channels, inputFrames) << "every input frame decoded";
    EXPECT_LT(decoded.size() / channels, inputFrames + 2 * judge::WmaFrameLength(int(rate)))
        << "nothing much past the input";
}

template <class Case> class SameBytes : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!fs::exists(kWindowsBuild / "CMakeCache.txt")) {
            GTEST_SKIP() << "no Windows build at " << kWindowsBuild;
        }
        // Only a build of these sources can be held to their bytes: what is out of date is built first
        // (nothing, after scripts/test.sh's builds).
        ASSERT_EQ(WindowsBuildProblem(), "");
        scratch = fs::absolute(std::string("same-bytes-") + this->GetParam().name);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override {
        if (!scratch.empty() && !this->HasFailure()) {
            fs::remove_all(scratch);
        }
    }

    fs::path scratch;
};

using SameBytesTest = SameBytes<standin::ToolCase>;

TEST_P(SameBytesTest, BothTargetsWriteTheSameFile) {
    const standin::ToolCase& c = GetParam();
    const fs::path input = scratch / "in.wav";
    const fs::path cover = scratch / "cover.png";
    std::ofstream(input, std::ios::binary) << standin::MakeInput(c);
    std::ofstream(cover, std::ios::binary) << standin::CoverPng();

    const fs::path linuxFile = scratch / "linux.wma";
    int status = -1;
    const std::string linuxRun =
        judge::Capture("SCRIVANE_ENCODER=own " + judge::Quote(SCRIVANE_LINUX_TOOL) + " --quiet" +
                           Arguments(standin::Options(c, cover.string())) + " " + judge::Quote(input.string()) +
                           " " + judge::Quote(linuxFile.string()) + " 2>&1",
                       &status);
    ASSERT_EQ(status, 0) << linuxRun;

    const fs::path windowsFile = scratch / "windows.wma";
    const std::string windowsRun =
        RunUnderWine("scrivane-encode.exe",
                     " --quiet" + Arguments(standin::Options(c, WindowsPath(cover))) + " " +
                         judge::Quote(WindowsPath(input)) + " " + judge::Quote(WindowsPath(windowsFile)),
                     &status);
    ASSERT_EQ(status, 0) << windowsRun;

    ExpectSameBytes(linuxFile, windowsFile);
    ExpectFfmpegReadsIt(windowsFile, c.outputRate, c.outputChannels, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Settings, SameBytesTest, ::testing::ValuesIn(standin::ToolCases()),
                         [](const ::testing::TestParamInfo<standin::ToolCase>& info) { return info.param.name; });

} // namespace

namespace {

// The graph an application builds, in this process on Linux and in the Windows build's graph test under
// Wine, which keeps its file for the comparison.
class SameGraphBytesTest : public SameBytes<standin::GraphCase> {
protected:
    void SetUp() override {
        SameBytes<standin::GraphCase>::SetUp();
        // Read once per process, before the first writer.
        setenv("SCRIVANE_ENCODER", "own", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override {
        CoUninitialize();
        unsetenv("SCRIVANE_ENCODER_THREADS");
        SameBytes<standin::GraphCase>::TearDown();
    }
};

TEST_P(SameGraphBytesTest, BothTargetsWriteTheSameFile) {
    const standin::GraphCase& c = GetParam();
    const fs::path song = scratch / "song.wav";
    std::ofstream(song, std::ios::binary) << standin::Song(c.inputChannels);
    const fs::path linuxFile = scratch / "linux.wma";
    standin::EncodeThroughGraph(c, song.string(), linuxFile.string());
    ASSERT_FALSE(HasFatalFailure());

    int status = -1;
    const std::string windowsRun =
        RunUnderWine("standin_graph_test.exe",
                     std::string(" --gtest_filter=Settings/StandInGraphTest.*/") + c.name, &status,
                     "SCRIVANE_STANDIN_KEEP=" + judge::Quote(WindowsPath(scratch)));
    ASSERT_EQ(status, 0) << windowsRun;
    const fs::path windowsFile = scratch / (std::string(c.name) + ".wma");

    ExpectSameBytes(linuxFile, windowsFile);
    ExpectFfmpegReadsIt(windowsFile, 44100, c.outputChannels, standin::kSongSeconds);
}

INSTANTIATE_TEST_SUITE_P(Settings, SameGraphBytesTest, ::testing::ValuesIn(standin::kGraphCases),
                         [](const ::testing::TestParamInfo<standin::GraphCase>& info) { return info.param.name; });

} // namespace
