// SPDX-License-Identifier: LGPL-2.1-or-later
// Several inputs in one run of scrivane-encode.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <iterator>

namespace encode_test {
namespace {

// The summary lines of a batch run, the file system after it, and its exit status.
TEST_F(EncodeToolTest, BatchEncodesEachInputSkipsWhatExistsAndExitsWithTheWorstStatus) {
    fs::create_directories(directory / "sub");
    const std::string first = WriteWav("first.wav", WavFormat{44100, 2, 16, 1.0});
    const std::string second = WriteWav("sub/second.wav", WavFormat{16000, 1, 16, 1.0});
    const std::string notWav = PathOf("notes.wav");
    std::ofstream(notWav) << "not audio";
    const std::string missing = PathOf("missing.wav");
    const std::string out = PathOf("album");
    const std::string inputs = judge::Quote(first) + " " + judge::Quote(second) + " " + judge::Quote(notWav) +
                               " " + judge::Quote(missing);

    ToolRun run = Run("-o " + judge::Quote(out) + " -j 2 " + inputs);
    EXPECT_EQ(run.status, 4) << "not audio (4) is worse than a missing one (3): " << run.errors;
    EXPECT_NE(run.output.find("Wrote " + out + "/first.wma"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wrote " + out + "/second.wma"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("notes.wav: the input is not an audio file"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("cannot open " + missing), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("4 files: 2 written, 0 skipped, 2 failed"), std::string::npos) << run.errors;
    EXPECT_EQ(judge::Probe(out + "/first.wma").channels, 2);
    EXPECT_EQ(judge::Probe(out + "/second.wma").sampleRate, 16000);
    EXPECT_FALSE(fs::exists(out + "/notes.wma"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << "no side files";

    // A rerun does only what is missing: the existing outputs are kept as they are.
    std::ofstream(out + "/first.wma", std::ios::binary | std::ios::trunc) << "kept";
    run = Run("-o " + judge::Quote(out) + " " + judge::Quote(first) + " " + judge::Quote(second));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("2 files: 0 written, 2 skipped, 0 failed"), std::string::npos) << run.output;
    EXPECT_EQ(fs::file_size(out + "/first.wma"), 4u);

    run = Run("-y -o " + judge::Quote(out) + " " + judge::Quote(first));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(judge::Probe(out + "/first.wma").codec, "wmav2") << "-y replaces it";

    // Two inputs of one name would share an output: refused before anything is written.
    const std::string twin = WriteWav("second.wav", WavFormat{16000, 1, 16, 0.5});
    run = Run("-o " + judge::Quote(PathOf("twins")) + " " + judge::Quote(second) + " " + judge::Quote(twin));
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("would both be written to"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(PathOf("twins/second.wma")));
}

} // namespace
} // namespace encode_test
