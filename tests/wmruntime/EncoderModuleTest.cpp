// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's encoder comes into the process only when it is chosen: a file written with ours leaves libavcodec
// unmapped, one written with FFmpeg's maps it. Each run is a process of its own, since the choice is read
// once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/wmruntime/RuntimeClient.h"
#include "tests/wmruntime/Signals.h"

namespace {

bool LibavcodecMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libavcodec.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct EncoderCase {
    const char* encoder; // SCRIVANE_ENCODER
    const char* expected;
};

class EncoderModule : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderModule, MapsLibavcodecOnlyForFfmpegsEncoder) {
    const EncoderCase& test = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FileRequest request;
    request.profile.format = {false, 128000, 44100, 2, 1};
    request.input = {44100, 2, 16};
    const std::vector<uint8_t> pcm = ToPcm(Tones(44100, 2, 1, {440.0}, 0.25), 16, false);
    const std::string path = ScratchDirectory() + "/" + test.encoder + ".wma";
    EXPECT_EXIT(
        {
            setenv("SCRIVANE_ENCODER", test.encoder, 1);
            std::string step;
            const HRESULT hr = WriteFile(path, request, pcm, &step);
            std::fprintf(stderr, "%s: 0x%08lX; libavcodec %s\n", step.c_str(), static_cast<unsigned long>(hr),
                         LibavcodecMapped() ? "mapped" : "not mapped");
            // Straight out: the process's exit handlers have nothing to say here.
            _exit(0);
        },
        testing::ExitedWithCode(0), test.expected);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncoderModule,
                         testing::Values(EncoderCase{"own", "EndWriting: 0x00000000; libavcodec not mapped"},
                                         EncoderCase{"libavcodec", "EndWriting: 0x00000000; libavcodec mapped"}),
                         [](const testing::TestParamInfo<EncoderCase>& info) {
                             return std::string(info.param.encoder);
                         });

} // namespace
