// The tag pieces of scrivane-encode apart from any file they end up in: the tag options, the WAV file's
// LIST/INFO chunk, the picture record and the attributes they become.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scrivane-encode/job/HeaderTags.h"
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/input/PictureRecord.h"

namespace {

using namespace scrivane_encode;

std::string Little32(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(char(value >> shift));
    }
    return bytes;
}

// A RIFF chunk with its pad byte.
std::string Chunk(const std::string& id, const std::string& body) {
    return id + Little32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<TagSetting>& tags) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const TagSetting& tag : tags) {
        pairs.emplace_back(tag.attribute, tag.text);
    }
    return pairs;
}

using Expected = std::vector<std::pair<std::string, std::string>>;

TEST(InfoChunkTagsTest, MapsTheFieldsPlayersRead) {
    const std::string body = "INFO" + Chunk("INAM", std::string("Night Song\0", 11)) + Chunk("ISFT", "Lavf") +
                             Chunk("IART", "Caf\xE9 Band") + Chunk("ICRD", "2004-05-06") +
                             Chunk("ITRK", "3/12") + Chunk("IPRD", "Album  ") + Chunk("IGNR", "Jazz") +
                             Chunk("ICMT", "odd") + Chunk("ICOP", "(c) Orvell") + Chunk("INAM", "");
    EXPECT_EQ(Pairs(ParseInfoList(body)), (Expected{{"Title", "Night Song"},
                                                    {"Author", "Caf\xC3\xA9 Band"}, // Latin-1 read as such
                                                    {"WM/Year", "2004"},
                                                    {"WM/TrackNumber", "3"},
                                               {"TrackTotal", "12"},
                                                    {"WM/AlbumTitle", "Album"},
                                                    {"WM/Genre", "Jazz"},
                                                    {"Description", "odd"},
                                                    {"Copyright", "(c) Orvell"}}));
}

TEST(InfoChunkTagsTest, TrustsNothingPastTheList) {
    const struct {
        const char* name;
        std::string body;
        Expected tags;
    } cases[] = {
        {"not an INFO list", "adtl" + Chunk("INAM", "x"), {}},
        {"a field past the end",
         "INFO" + Chunk("INAM", "kept") + "IART" + Little32(99) + "short",
         {{"Title", "kept"}}},
        {"a track that is no number", "INFO" + Chunk("ITRK", "side A"), {}},
        {"UTF-8 kept as it is",
         "INFO" + Chunk("INAM", "\xC3\xA9t\xC3\xA9"),
         {{"Title", "\xC3\xA9t\xC3\xA9"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pairs(ParseInfoList(c.body)), c.tags) << c.name;
    }
}

TEST(InfoChunkTagsTest, FindsTheListAfterTheAudio) {
    const std::string format =
        "\x01\x00\x01\x00" + Little32(8000) + Little32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string chunks = Chunk("fmt ", format) + Chunk("data", std::string(101, '\x55')) +
                               Chunk("LIST", "INFO" + Chunk("INAM", "After")) + Chunk("junk", "xyz");
    const std::string file = "RIFF" + Little32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(file.data(), 1, file.size(), stream);
    EXPECT_EQ(Pairs(ReadInfoTags(stream)), (Expected{{"Title", "After"}}));
    std::fclose(stream);
}

TEST(PictureRecordTest, HoldsTypeSizeMimeTypeAndImage) {
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
    std::vector<unsigned char> record;
    std::string error;
    ASSERT_TRUE(BuildPictureRecord(png, &record, &error)) << error;
    std::string expected = "\x03" + Little32(uint32_t(png.size()));
    for (char c : std::string("image/png")) {
        expected += std::string(1, c) + '\0';
    }
    expected += std::string(4, '\0') + png; // the MIME type's terminator, the empty description
    EXPECT_EQ(std::string(record.begin(), record.end()), expected);
    EXPECT_EQ(ImageMimeType("\xFF\xD8\xFF\xE0 jfif"), "image/jpeg");
}

TEST(PictureRecordTest, RefusesWhatAnAttributeCannotCarry) {
    std::vector<unsigned char> record;
    std::string error;
    EXPECT_FALSE(BuildPictureRecord("GIF89a....", &record, &error));
    EXPECT_NE(error.find("neither a JPEG nor a PNG"), std::string::npos) << error;
    const std::string huge = "\xFF\xD8\xFF" + std::string(65535, 'x');
    EXPECT_FALSE(BuildPictureRecord(huge, &record, &error));
    EXPECT_NE(error.find("65535"), std::string::npos) << error;
}

std::basic_string<WCHAR> Wide(const char* ascii) {
    std::basic_string<WCHAR> wide;
    for (; *ascii; ++ascii) {
        wide.push_back(WCHAR(*ascii));
    }
    return wide;
}

TEST(HeaderTagsTest, LaterTagsReplaceEarlierOnesAndEmptyOnesRemove) {
    const std::vector<TagSetting> tags = {{"Title", "From the WAV"},
                                          {"Author", "Someone"},
                                          {"WM/TrackNumber", "7/9"},
                                          {"Title", "Given"},
                                          {"Author", ""}};
    std::vector<HeaderAttribute> attributes;
    std::string error;
    ASSERT_TRUE(AttributesFromTags(tags, &attributes, &error)) << error;
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].name, Wide("WM/TrackNumber"));
    EXPECT_EQ(attributes[0].type, WMT_TYPE_DWORD);
    EXPECT_EQ(attributes[0].value, (std::vector<BYTE>{7, 0, 0, 0}));
    EXPECT_EQ(attributes[1].name, Wide("Title"));
    EXPECT_EQ(attributes[1].type, WMT_TYPE_STRING);
    EXPECT_EQ(attributes[1].value, (std::vector<BYTE>{'G', 0, 'i', 0, 'v', 0, 'e', 0, 'n', 0, 0, 0}));
}

// Parses a command line given as one string of words.
bool Parse(const std::vector<std::string>& words, Options* options, std::string* error) {
    std::vector<std::string> arguments = {"scrivane-encode"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(&argument[0]);
    }
    return ParseOptions(int(argv.size()), argv.data(), options, error);
}

TEST(TagOptionsTest, EveryTagOptionSetsItsStandardAttribute) {
    Options options;
    std::string error;
    ASSERT_TRUE(Parse({"--title",    "T",         "--artist=A",
                       "--album",    "Al",        "--album-artist",
                       "AA",         "--year",    "1999",
                       "--genre",    "G",         "--track",
                       "4",          "--comment", "C",
                       "--composer", "Co",        "--copyright",
                       "Cr",         "--tag",     "WM/Publisher=P=Q",
                       "--picture",  "cover.jpg", "--no-copy-tags",
                       "in.wav",     "out.wma"},
                      &options, &error))
        << error;
    EXPECT_EQ(Pairs(options.encoding.tags), (Expected{{"Title", "T"},
                                             {"Author", "A"},
                                             {"WM/AlbumTitle", "Al"},
                                             {"WM/AlbumArtist", "AA"},
                                             {"WM/Year", "1999"},
                                             {"WM/Genre", "G"},
                                             {"WM/TrackNumber", "4"},
                                             {"Description", "C"},
                                             {"WM/Composer", "Co"},
                                             {"Copyright", "Cr"},
                                             {"WM/Publisher", "P=Q"}}));
    EXPECT_EQ(options.encoding.picture, "cover.jpg");
    EXPECT_TRUE(options.encoding.noCopyTags);
}

TEST(OptionsTest, RefusesWhatCannotWork) {
    const struct {
        std::vector<std::string> words;
        const char* phrase;
    } cases[] = {
        {{"--track", "two", "in.wav", "out.wma"}, "track number"},
        {{"--tag", "=x", "in.wav", "out.wma"}, "NAME=VALUE"},
        {{"--tag", "noequals", "in.wav", "out.wma"}, "NAME=VALUE"},
        {{"--tag", "WM/Picture=x", "in.wav", "out.wma"}, "--picture"},
        {{"-j", "2", "in.wav", "out.wma"}, "-o DIR"},
        {{"-j", "0", "-o", "dir", "in.wav"}, "count of files"},
        {{"-o", "dir"}, "at least one input"},
        {{"-o", "dir", "a.wav", "-"}, "standard input"},
    };
    for (const auto& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(Parse(c.words, &options, &error)) << c.phrase;
        EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
    }
}

TEST(OptionsTest, ShortOptionsBundleAndTakeAttachedValues) {
    const struct {
        std::vector<std::string> words;
        uint32_t bitRate, jobs;
        bool overwrite, quiet;
        const char* input;
        const char* output;
    } cases[] = {
        {{"-yq", "in.wav", "out.wma"}, 0, 1, true, true, "in.wav", "out.wma"},
        {{"-b128k", "in.wav", "out.wma"}, 128000, 1, false, false, "in.wav", "out.wma"},
        {{"-qb", "64k", "in.wav", "out.wma"}, 64000, 1, false, true, "in.wav", "out.wma"},
        {{"--bitrate=96k", "in.wav"}, 96000, 1, false, false, "in.wav", "in.wma"},
        {{"music/song.flac"}, 0, 1, false, false, "music/song.flac", "music/song.wma"},
        {{"song"}, 0, 1, false, false, "song", "song.wma"},
        {{"-j4", "-yodir", "a.wav"}, 0, 4, true, false, "", ""},
        {{"--", "-y", "out.wma"}, 0, 1, false, false, "-y", "out.wma"},
    };
    for (const auto& c : cases) {
        Options options;
        std::string error;
        ASSERT_TRUE(Parse(c.words, &options, &error)) << error;
        EXPECT_EQ(options.encoding.bitRate.value_or(0), c.bitRate) << c.words[0];
        EXPECT_EQ(options.jobs, c.jobs) << c.words[0];
        EXPECT_EQ(options.overwrite, c.overwrite) << c.words[0];
        EXPECT_EQ(options.quiet, c.quiet) << c.words[0];
        EXPECT_EQ(options.input, c.input) << c.words[0];
        EXPECT_EQ(options.output, c.output) << c.words[0];
    }
}

TEST(OptionsTest, SeveralInputsGoIntoTheOutputDirectory) {
    Options options;
    std::string error;
    ASSERT_TRUE(Parse({"-o", "out", "-j", "3", "-y", "a.wav", "b/c.wav"}, &options, &error)) << error;
    EXPECT_EQ(options.outputDirectory, "out");
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"a.wav", "b/c.wav"}));
    EXPECT_EQ(options.jobs, 3u);
    EXPECT_TRUE(options.overwrite);
    EXPECT_FALSE(options.encoding.bitRate) << "no bit rate asked: the default fits the input";
}

} // namespace
