// SPDX-License-Identifier: LGPL-2.1-or-later
// File names as Linux has them: any bytes. A name that is not UTF-8 reaches the filter and the runtime and
// comes back as the same bytes, so the output is written under the name the user gave, and the messages show
// the bytes that are not text escaped.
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

} // namespace
} // namespace encode_test
