// SPDX-License-Identifier: LGPL-2.1-or-later
// The tags of a WAV file and of the tag options, and a cover picture, in the file scrivane-encode writes, as
// FFmpeg reads them back; the tags and cover of every kind of input FFmpeg writes, also when their tag blocks
// are broken; a cover of several MB in the header's Metadata Library, as our own reader finds it, and carried
// on from there when the file is encoded again.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <cstdlib>
#include <map>
#include <iterator>
#include <string>
#include <utility>

#include "tests/tools/scrivane-encode/TagInputs.h"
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

// FFmpeg's name for each attribute when it reads a WMA file.
const std::map<std::string, std::string> kProbedNames = {
    {"Title", "title"},          {"Author", "artist"},
    {"WM/AlbumTitle", "album"},  {"WM/AlbumArtist", "album_artist"},
    {"WM/Year", "WM/Year"},      {"WM/Genre", "genre"},
    {"WM/TrackNumber", "track"}, {"TrackTotal", "TrackTotal"},
    {"WM/PartOfSet", "disc"},    {"WM/Composer", "composer"},
    {"Description", "comment"},  {"Copyright", "copyright"},
    {"WM/Lyrics", "WM/Lyrics"},
};

class EncodeToolTagsTest : public EncodeToolTest {
protected:
    // Encodes `input` and checks the tags FFmpeg reads back: those of `expected`, no others of the table,
    // and the cover's bytes where there is one.
    void ExpectTagsCarried(const std::string& input, const tag_inputs::Attributes& expected,
                           const std::string& cover);
};

void EncodeToolTagsTest::ExpectTagsCarried(const std::string& input, const tag_inputs::Attributes& expected,
                                           const std::string& cover) {
    const std::string output = PathOf("out.wma");
    const ToolRun result = Run("-y " + judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string tags = judge::ProbeTags(output);
    for (const auto& [attribute, name] : kProbedNames) {
        const auto value = expected.find(attribute);
        if (value == expected.end()) {
            EXPECT_EQ(tags.find(name + "="), std::string::npos) << name << " in\n" << tags;
        } else {
            EXPECT_NE(tags.find(name + "=" + value->second + "\n"), std::string::npos)
                << name << "=" << value->second << " in\n"
                << tags;
        }
    }
    const std::string picture = judge::Capture("ffmpeg -v error -i " + judge::Quote(output) +
                                               " -map 0:v? -c copy -f image2pipe - 2>/dev/null");
    EXPECT_TRUE(picture == cover) << "the cover's bytes, " << picture.size() << " of them";
}

TEST_F(EncodeToolTagsTest, EveryKindOfInputCarriesItsTagsAndCoverOver) {
    const std::string cover = ReadBytes(tag_inputs::InputPath("cover.png"));
    ASSERT_FALSE(cover.empty()) << "the inputs made with the build";
    const std::string wavWithId3 = PathOf("id3.wav");
    std::ofstream(wavWithId3, std::ios::binary) << tag_inputs::WavWithId3Chunk();
    for (const tag_inputs::TagInput& c : tag_inputs::TagInputFiles()) {
        const std::string input = c.file ? tag_inputs::InputPath(c.file) : wavWithId3;
        SCOPED_TRACE(input);
        ExpectTagsCarried(input, c.tags, c.cover ? cover : std::string());
    }
}

// A broken tag block costs the tags from the fault on, never the encode.
TEST_F(EncodeToolTagsTest, BrokenTagBlocksLeaveTheAudioEncoded) {
    // The bytes with `put` written `offset` bytes from where `text` is; empty where it is not.
    const auto at = [](std::string bytes, const std::string& text, long offset, const std::string& put) {
        const size_t found = bytes.find(text);
        return found == std::string::npos ? std::string()
                                          : bytes.replace(size_t(long(found) + offset), put.size(), put);
    };
    const std::string cover = ReadBytes(tag_inputs::InputPath("cover.png"));
    const std::string flac = ReadBytes(tag_inputs::InputPath("tagged.flac"));
    const std::string mp3 = ReadBytes(tag_inputs::InputPath("tagged.mp3"));
    // The FLAC file's comments: a count of 2^32 - 1 before the title's, and the comment after the artist
    // longer than its block; its picture block is whole. The MP3 file's artist frame: a size far past the
    // tag, which costs the frames after it, the picture's among them.
    const std::string flacTitle = "title=Night Song", flacArtist = "artist=The Band";
    std::string brokenFlac = at(flac, flacTitle, -8, std::string(4, '\xFF'));
    brokenFlac = at(brokenFlac, flacArtist, long(flacArtist.size()), "\xF0\xFF\xFF\x7F");
    const struct {
        const char* name;
        std::string bytes;
        tag_inputs::Attributes tags;
        bool cover;
    } cases[] = {
        {"broken.flac", brokenFlac, {{"Title", "Night Song"}, {"Author", "The Band"}}, true},
        {"broken.mp3", at(mp3, "TPE1", 4, "\x7F\x7F\x7F\x7F"), {{"Title", "Night Song"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty()) << "the place to break";
        std::ofstream(PathOf(c.name), std::ios::binary) << c.bytes;
        ExpectTagsCarried(PathOf(c.name), c.tags, c.cover ? cover : std::string());
        EXPECT_GE(judge::Decode(PathOf("out.wma")).size(), judge::Decode(PathOf(c.name)).size())
            << "all the audio";
    }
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

    // Encoded again, the file gives its cover from there, whole, and its title.
    const std::string again = PathOf("again.wma");
    const ToolRun second = Run(judge::Quote(output) + " " + judge::Quote(again));
    ASSERT_EQ(second.status, 0) << second.errors;
    AsfFacts againFacts;
    ASSERT_TRUE(InspectAsf(again, &againFacts, &problem)) << problem;
    const std::vector<uint8_t>& carried = againFacts.library[u"WM/Picture"].value;
    EXPECT_TRUE(std::string(carried.begin(), carried.end()) == record) << carried.size() << " bytes carried";
    EXPECT_NE(judge::ProbeTags(again).find("title=Big\n"), std::string::npos) << judge::ProbeTags(again);
}

} // namespace
} // namespace encode_test
