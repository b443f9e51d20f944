// SPDX-License-Identifier: LGPL-2.1-or-later
// What scrivane-encode says when a run cannot be done: each sentence names the cause a user can act on, with
// the exit status that sorts it, and the run leaves nothing on disk.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <cstdlib>

namespace encode_test {
namespace {

TEST_F(EncodeToolTest, EachRefusalNamesItsCause) {
    const std::string input = WriteWav("in.wav", WavFormat{44100, 2, 16, 0.5});
    fs::create_directories(directory / "adir");
    const std::string in = judge::Quote(input);
    const std::string out = judge::Quote(PathOf("out.wma"));
    const struct {
        const char* what;
        std::string command; // shell words after the tool, or a whole line when it starts with "env "
        int status;
        std::string sentence;
    } cases[] = {
        {"a directory as the picture", "--picture " + judge::Quote(PathOf("adir")) + " " + in + " " + out, 3,
         "cannot read the picture " + PathOf("adir") + ": Is a directory"},
        {"an empty output name", in + " ''", 2, "the output name is empty"},
        {"quality and bit rate", "--quality 50 --bitrate 64k " + in + " " + out, 2,
         "--quality asks for a variable bit rate and --bitrate for a constant one; give one of them"},
        {"a track beyond its count", "--track 3/2 " + in + " " + out, 2, "not '3/2'"},
        {"a tag name no header holds", "--tag " + std::string(40000, 'N') + "=v " + in + " " + out, 2,
         "the attribute name 'NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN... (40000 characters)' is "
         "longer "
         "than the 1024 characters a header attribute's name holds"},
        {"a missing TMPDIR for a stream", "-y " + in + " - > /dev/null", 7,
         "in /nonexistent-tmpdir (named by TMPDIR): No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("TMPDIR", "/nonexistent-tmpdir", 1);
        const ToolRun run = Run(c.command);
        unsetenv("TMPDIR");
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.sentence), std::string::npos) << run.errors;
        EXPECT_LT(run.errors.size(), 4096u) << "nothing long is echoed whole";
        EXPECT_FALSE(fs::exists(PathOf("out.wma")));
        EXPECT_TRUE(Leftovers().empty());
    }
}

// script(1) gives the tool a terminal as its standard output.
TEST_F(EncodeToolTest, BinaryIsNotWrittenToATerminal) {
    const std::string input = WriteWav("in.wav", WavFormat{44100, 2, 16, 0.5});
    const std::string errors = PathOf("stderr.txt");
    int status = -1;
    const std::string shown =
        judge::Capture("script -qec " +
                           judge::Quote(judge::Quote(ToolPath()) + " " + judge::Quote(input) + " - 2>" +
                                        judge::Quote(errors) + "; echo status=$?") +
                           " /dev/null",
                       &status);
    EXPECT_NE(shown.find("status=7"), std::string::npos) << shown.substr(0, 200);
    EXPECT_LT(shown.size(), 100u) << "nothing but the status reached the terminal";
    EXPECT_NE(ReadBytes(errors).find("standard output is a terminal"), std::string::npos)
        << ReadBytes(errors);
}

} // namespace
} // namespace encode_test
