// SPDX-License-Identifier: LGPL-2.1-or-later
// What the end-to-end tests of scrivane-encode share: generated WAV files, a scratch directory per test, the
// tool run through a shell with its streams and status captured, and pipelines fed by a source that may
// stall, for the tests that stop the tool.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "tests/support/ffmpeg/FfmpegJudge.h"

namespace encode_test {

namespace fs = std::filesystem;

fs::path BinaryDirectory();

struct WavFormat {
    int rate = 44100;
    int channels = 2;
    int bits = 16;
    double seconds = 2.0;
    bool unknownSizes = false; // as a writer that cannot seek back leaves them
};

// The WAV file's bytes and the same audio as floats (what a perfect decoder would return). Channel c carries
// a tone of 440 + 220 c Hz at -10 dBFS.
std::string MakeWav(const WavFormat& format, std::vector<float>* reference = nullptr);

struct ToolRun {
    int status = -1;
    std::string errors; // what the tool wrote to standard error
    std::string output; // standard output
};

class EncodeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name has a slash, which would make a folder TearDown leaves behind.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        directory = fs::temp_directory_path() / ("scrivane-encode-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string PathOf(const std::string& name) const { return (directory / name).string(); }

    std::string WriteWav(const std::string& name, const WavFormat& format,
                         std::vector<float>* reference = nullptr) {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << MakeWav(format, reference);
        return path;
    }

    // Runs the tool with the arguments (shell words); `pipeFrom` is a file fed through a real pipe.
    ToolRun Run(const std::string& arguments, const std::string& tool = "",
                const std::string& pipeFrom = "") const {
        const std::string errors = PathOf("stderr.txt");
        const std::string program = tool.empty() ? ToolPath() : tool;
        const std::string feed = pipeFrom.empty() ? "" : "cat " + judge::Quote(pipeFrom) + " | ";
        ToolRun run;
        run.output = judge::Capture(
            feed + judge::Quote(program) + " " + arguments + " 2>" + judge::Quote(errors), &run.status);
        std::ifstream in(errors);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

    static std::string ToolPath() { return (BinaryDirectory() / "scrivane-encode").string(); }

    // The bytes of a two-second 440 Hz WAV file that FFmpeg writes with these output options.
    std::string FfmpegWav(const std::string& options) const {
        const std::string path = PathOf("ffmpeg.wav");
        int status = -1;
        judge::Capture("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 " +
                           options + " " + judge::Quote(path),
                       &status);
        EXPECT_EQ(status, 0) << options;
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        fs::remove(path);
        return bytes;
    }

    // Temporary files of the tool left in the test's directory.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".scrivane-partial") != std::string::npos) {
                found.push_back(name);
            }
        }
        return found;
    }

    fs::path directory;
};

std::string ReadBytes(const std::string& path);
void PutAt(std::string& bytes, size_t offset, uint32_t value, int size);
// Where the data chunk's header starts.
size_t DataChunk(const std::string& wav);

// The codec works in frames of 2048 samples: the decoded audio may end with up to two frames of padding
// and delay beyond the input, never with less than the input.
constexpr double kCodecFrames = 2 * 2048;

// Spawns `ffmpeg | scrivane-encode - OUTPUT`; returns the tool's pid and, through `source`, ffmpeg's.
pid_t SpawnPipeline(const std::string& generator, const std::vector<std::string>& toolArguments,
                    pid_t* source);
// A shell command writing `seconds` of a 22050 Hz mono sine as WAV to standard output.
std::string SineGenerator(int seconds);
// Waits (up to a minute) for the tool to end; kills it outright when it does not, so the test cannot hang.
int WaitForExit(pid_t pid);
// The first `bytes` of a WAV file, then a source that stalls without closing the pipe.
std::string StallingSource(const std::string& wav, size_t bytes);

} // namespace encode_test
