// SPDX-License-Identifier: LGPL-2.1-or-later
// Several inputs in one run of scrivane-encode.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <iterator>

#include <signal.h>
#include <sys/wait.h>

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

// A file that a signal stops is whole but short: it leaves its output name, so that a rerun encodes it again
// instead of skipping it, and is kept beside it as OUTPUT.scrivane-partial.
TEST_F(EncodeToolTest, ABatchFileStoppedByASignalIsSetAsideForTheRerun) {
    // Long enough that the stop comes while it is encoded on one thread.
    const std::string input = WriteWav("long.wav", WavFormat{44100, 2, 16, 180.0});
    const std::string out = PathOf("album");
    pid_t source = -1;
    const pid_t tool = SpawnPipeline("true", {"--threads", "1", "-o", out, input}, &source);
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
        usleep(20000);
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(out, error)) {
            started = started || entry.path().string().find(".scrivane-partial") != std::string::npos;
        }
    }
    usleep(200000);
    kill(tool, SIGINT);
    const int status = WaitForExit(tool);
    waitpid(source, nullptr, 0);
    ASSERT_TRUE(started) << "the encode began";
    EXPECT_EQ(status, 130);
    EXPECT_FALSE(fs::exists(out + "/long.wma")) << "nothing under the output's name";
    const std::string partial = out + "/long.wma.scrivane-partial";
    EXPECT_EQ(judge::Probe(partial).codec, "wmav2") << "what was encoded is kept, whole";
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// Each mistake a batch can meet, named by its cause: the setup, the command, the status, the sentence and
// what is on disk afterwards.
TEST_F(EncodeToolTest, BatchMistakesNameTheirCause) {
    const std::string input = WriteWav("in.wav", WavFormat{44100, 2, 16, 0.5});
    fs::create_directories(directory / "d");
    const std::string inside = WriteWav("d/x.wma", WavFormat{44100, 2, 16, 0.5});
    std::ofstream(PathOf("afile")) << "a file";
    const struct {
        const char* what;
        std::string arguments;
        int status;
        const char* sentence;
        std::string untouched; // a file whose bytes must stay as they were
    } cases[] = {
        {"an input named as its own output",
         "-y -o " + judge::Quote(PathOf("d")) + " " + judge::Quote(inside), 7,
         "d/x.wma is the input file itself; the output must be another file", inside},
        {"a file where the directory goes", "-o " + judge::Quote(PathOf("afile")) + " " + judge::Quote(input),
         7, "afile: it exists and is not a directory", PathOf("afile")},
        {"a directory below a file", "-o " + judge::Quote(PathOf("afile/sub")) + " " + judge::Quote(input), 7,
         "afile/sub: Not a directory", PathOf("afile")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadBytes(c.untouched);
        const ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.sentence), std::string::npos) << run.errors;
        EXPECT_EQ(ReadBytes(c.untouched), before);
        EXPECT_TRUE(Leftovers().empty());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "d"), fs::directory_iterator()), 1);
}

} // namespace
} // namespace encode_test
