// SPDX-License-Identifier: LGPL-2.1-or-later
// File names as Linux has them: any bytes, and paths as long as the file system takes. A name that is not
// UTF-8 reaches the filter and the runtime and comes back as the same bytes, so the output is written under
// the name the user gave, and the messages show the bytes that are not text escaped; a path past the file
// system's limits is refused with no folder left behind.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

namespace encode_test {
namespace {

struct NameCase {
    const char* what;
    std::string stem;  // the input's name without ".wav"
    std::string shown; // the stem as the messages show it
};

TEST_F(EncodeToolTest, AnyFileNameRoundTripsToItsOutput) {
    const NameCase cases[] = {
        {"a Latin-1 byte", "caf\xe9", "caf\\xE9"},
        {"bytes that begin no sequence", "\xff\xfe-x", "\\xFF\\xFE-x"},
        {"a sequence cut short", "a\xe2\x82", "a\\xE2\\x82"},
        {"an encoded surrogate", "s\xed\xb2\x80", "s\\xED\\xB2\\x80"},
        {"UTF-8 stays text", "caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = WriteWav(c.stem + ".wav", WavFormat{44100, 2, 16, 0.5});
        const std::string output = PathOf(c.stem + ".wma");
        const ToolRun run = Run(judge::Quote(input));
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find("Wrote " + directory.string() + "/" + c.shown + ".wma: 0:00.5 of audio"),
                  std::string::npos)
            << run.output;
        ASSERT_TRUE(fs::exists(output)) << "the output has the input's own bytes";
        EXPECT_NEAR(judge::Probe(output).duration, 0.5, 0.2);

        // A batch names its outputs after the inputs too, and a file that is not WAV goes through the
        // platform's own source.
        const std::string flac = PathOf(c.stem + ".flac");
        int status = -1;
        judge::Capture("ffmpeg -v error -i " + judge::Quote(input) + " " + judge::Quote(flac), &status);
        ASSERT_EQ(status, 0);
        const ToolRun batch = Run("-o " + judge::Quote(PathOf("batch")) + " " + judge::Quote(flac));
        EXPECT_EQ(batch.status, 0) << batch.errors;
        EXPECT_NE(batch.output.find("Wrote " + directory.string() + "/batch/" + c.shown + ".wma"),
                  std::string::npos)
            << batch.output;
        EXPECT_NEAR(judge::Probe(PathOf("batch/" + c.stem + ".wma")).duration, 0.5, 0.2);
        EXPECT_TRUE(Leftovers().empty());
    }
}

// Folders of 100-character names, `levels` deep.
std::string DeepFolders(int levels) {
    std::string path;
    for (int i = 0; i < levels; ++i) {
        path += (i ? "/" : "") + std::to_string(i) + std::string(99, 'd');
    }
    return path;
}

TEST_F(EncodeToolTest, PathsAreAsLongAsTheFileSystemTakes) {
    const std::string input = WriteWav("in.wav", WavFormat{44100, 2, 16, 0.5});
    const std::string tooLongName(300, 'n'); // past NAME_MAX
    const struct {
        const char* what;
        std::string output; // below the test's folder "out"
        bool batch;         // given as the folder of a batch
        int status;
        std::string sentence;
    } cases[] = {
        {"a path of 700 characters", DeepFolders(6) + "/out.wma", false, 0, "Wrote "},
        {"a batch folder of 700 characters", DeepFolders(7), true, 0, "Wrote "},
        {"a name past the longest name", "a/b/" + tooLongName + "/c/out.wma", false, 7, "File name too long"},
        {"a file name past the longest name", "a/b/" + tooLongName + ".wma", false, 7, "File name too long"},
        {"a path past the longest path", DeepFolders(45) + "/out.wma", false, 7, "File name too long"},
        {"a batch folder past the longest name", "a/b/" + tooLongName, true, 7, "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = PathOf("out/" + c.output);
        const ToolRun run = Run((c.batch ? "-o " : "") + judge::Quote(c.batch ? output : input) + " " +
                                judge::Quote(c.batch ? input : output));
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE((run.errors + run.output).find(c.sentence), std::string::npos) << run.errors;
        if (c.status == 0) {
            EXPECT_NEAR(judge::Probe(c.batch ? output + "/in.wma" : output).duration, 0.5, 0.2);
        } else {
            EXPECT_FALSE(fs::exists(PathOf("out/a"))) << "no folder is left by a refusal";
            EXPECT_FALSE(fs::exists(PathOf("out/0" + std::string(99, 'd'))));
        }
        fs::remove_all(PathOf("out"));
    }
}

} // namespace
} // namespace encode_test
