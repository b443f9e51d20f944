// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a WAV file and of the tag options, and a cover picture, in the file scrivane-encode writes, as
// FFmpeg reads them back; a cover of several MB in the header's Metadata Library, as our own reader finds it.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "tests/wmruntime/AsfInspector.h"
#include "tests/support/WaveFile.h"

namespace encode_test {
namespace {

std::string InfoChunk(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body = "INFO";
    for (const auto& field : fields) {
        body += field.first;
        PutLittleEndian(body, uint32_t(field.second.size() + 1), 4);
        body += field.second + '\0' + (field.second.size() % 2 ? "" : std::string(1, '\0'));
    }
    std::string chunk = "LIST";
    PutLittleEndian(chunk, uint32_t(body.size()), 4);
    return chunk + body;
}

TEST_F(EncodeToolTest, TagsAndPictureReachTheFile) {
    // The WAV's own tags come after its audio, where most writers put them.
    std::string wav = MakeWav(WavFormat{44100, 2, 16, 0.5}) +
                      InfoChunk({{"INAM", "Title from the WAV"}, {"IART", "The Band"}, {"ITRK", "3/12"}});
    const uint32_t riffSize = uint32_t(wav.size() - 8);
    wav.replace(4, 4,
                std::string{char(riffSize), char(riffSize >> 8), char(riffSize >> 16), char(riffSize >> 24)});
    const std::string input = PathOf("in.wav");
    std::ofstream(input, std::ios::binary) << wav;
    const std::string cover = PathOf("cover.png");
    ASSERT_EQ(
        std::system(
            ("ffmpeg -v error -f lavfi -i color=red:s=16x16 -frames:v 1 " + judge::Quote(cover)).c_str()),
        0);
    const std::string output = PathOf("out.wma");
    ToolRun run = Run("--title 'Given title' --album First --album-artist 'Various' --year 1999 --genre Jazz "
                      "--comment 'Live, once' --composer Someone --copyright '(c) Orvell' --tag "
                      "WM/Mood=Calm --picture " +
                      judge::Quote(cover) + " " + judge::Quote(input) + " " + judge::Quote(output));
    if (run.status == 10 && run.errors.find("no IWMHeaderInfo") != std::string::npos) {
        GTEST_SKIP() << "this filter takes no header attributes";
    }
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string tags = judge::ProbeTags(output);
    // FFmpeg gives WM/Year no name of its own.
    for (const char* tag :
         {"title=Given title\n", "artist=The Band\n", "album=First\n", "album_artist=Various\n",
          "WM/Year=1999\n", "genre=Jazz\n", "track=3\n", "comment=Live, once\n", "composer=Someone\n",
          "copyright=(c) Orvell\n", "WM/Mood=Calm\n"}) {
        EXPECT_NE(tags.find(tag), std::string::npos) << tag << " in\n" << tags;
    }
    const std::string picture =
        judge::Capture("ffmpeg -v error -i " + judge::Quote(output) + " -map 0:v -c copy -f image2pipe -");
    std::ifstream in(cover, std::ios::binary);
    EXPECT_TRUE(picture ==
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()))
        << "the picture's bytes, " << picture.size() << " of them";

    run = Run("-y --no-copy-tags --album First " + judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(judge::ProbeTags(output).find("The Band"), std::string::npos) << judge::ProbeTags(output);
}

// A cover beyond the 64 KB of a header descriptor reaches the file whole, in the Metadata Library. FFmpeg
// reads the file but shows no picture from there, so the header is read back by our own reader.
TEST_F(EncodeToolTest, ACoverOfSeveralMegabytesReachesTheFile) {
    const std::string input = WriteWav("in.wav", WavFormat{44100, 2, 16, 0.5});
    const std::string cover = PathOf("cover.jpg");
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i 'testsrc2=s=2560x1920,noise=alls=100:allf=t' "
                           "-frames:v 1 -q:v 1 " +
                           judge::Quote(cover))
                              .c_str()),
              0);
    const std::string jpeg = ReadBytes(cover);
    ASSERT_GT(jpeg.size(), 2u << 20) << "a cover of several MB";
    const std::string output = PathOf("out.wma");
    const ToolRun run = Run("--title Big --picture " + judge::Quote(cover) + " " + judge::Quote(input) + " " +
                            judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    // The summary's rate is the audio's (about 128 kb/s here), not the cover's tens of thousands.
    const size_t rate = run.output.find(" kb/s average");
    ASSERT_NE(rate, std::string::npos) << run.output;
    EXPECT_LT(std::stod(run.output.substr(run.output.rfind(' ', rate - 1) + 1)), 400) << run.output;

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(output, &facts, &problem)) << problem;
    EXPECT_EQ(facts.descriptors.count(u"WM/Picture"), 0u) << "too long for a descriptor";
    ASSERT_EQ(facts.library.count(u"WM/Picture"), 1u);
    // The record: front cover (3), the image's length, "image/jpeg" and an empty description, the image.
    std::string record = "\x03";
    PutLittleEndian(record, uint32_t(jpeg.size()), 4);
    for (char c : std::string("image/jpeg")) {
        record += std::string(1, c) + '\0';
    }
    record += std::string(4, '\0') + jpeg;
    const std::vector<uint8_t>& stored = facts.library[u"WM/Picture"].value;
    EXPECT_TRUE(std::string(stored.begin(), stored.end()) == record) << stored.size() << " bytes stored";
    EXPECT_NE(judge::ProbeTags(output).find("title=Big\n"), std::string::npos)
        << "FFmpeg still reads the file";
}

} // namespace
} // namespace encode_test
