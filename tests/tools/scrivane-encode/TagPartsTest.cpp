// SPDX-License-Identifier: LGPL-2.1-or-later
// The tag pieces of scrivane-encode apart from any file they end up in: the tag options, the WAV file's
// LIST/INFO chunk, the picture record and the attributes they become.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scrivane-encode/job/HeaderTags.h"
#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagSource.h"
#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/commandline/WideText.h"
#include "platform/WmContract.h"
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

std::vector<TagSetting> InfoTags(const std::string& body) {
    FileTags found;
    ParseInfoList(body, &found);
    return found.tags;
}

TEST(InfoChunkTagsTest, MapsTheFieldsPlayersRead) {
    const std::string body = "INFO" + Chunk("INAM", std::string("Night Song\0", 11)) + Chunk("ISFT", "Lavf") +
                             Chunk("IART", "Caf\xE9 Band") + Chunk("ICRD", "2004-05-06") +
                             Chunk("ITRK", "3/12") + Chunk("IPRD", "Album  ") + Chunk("IGNR", "Jazz") +
                             Chunk("ICMT", "odd") + Chunk("ICOP", "(c) Orvell") + Chunk("INAM", "");
    EXPECT_EQ(Pairs(InfoTags(body)), (Expected{{"Title", "Night Song"},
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
        EXPECT_EQ(Pairs(InfoTags(c.body)), c.tags) << c.name;
    }
}

TEST(InfoChunkTagsTest, FindsTheListAfterTheAudio) {
    const std::string format =
        "\x01\x00\x01\x00" + Little32(8000) + Little32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string chunks = Chunk("fmt ", format) + Chunk("data", std::string(101, '\x55')) +
                               Chunk("LIST", "INFO" + Chunk("INAM", "After")) + Chunk("junk", "xyz");
    const std::string file = "RIFF" + Little32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
    MemoryTagSource source(file);
    EXPECT_EQ(Pairs(ReadTagsOf(source).tags), (Expected{{"Title", "After"}}));
}

// A WAV file's tag that no header attribute holds: the encode goes on with it cut at a character boundary,
// and a note says so.
TEST(InfoChunkTagsTest, WhatNoAttributeHoldsIsCutWithANote) {
    const std::string format = std::string("\x01\x00\x01\x00", 4) + Little32(8000) + Little32(16000) +
                               std::string("\x02\x00\x10\x00", 4);
    // 40000 characters of two bytes each in UTF-8 ("\xC3\xA9", e acute), then a title too large to read.
    std::string title;
    for (int i = 0; i < 40000; ++i) {
        title += "\xC3\xA9";
    }
    const struct {
        const char* what;
        std::string list;
        std::string expectedTitle;
        const char* note;
    } cases[] = {
        {"a 40 000 character title", "INFO" + Chunk("INAM", title + std::string(1, '\0')),
         title.substr(0, 2 * 32766), "the input's Title tag of 40000 characters is cut to the 32766"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string chunks =
            Chunk("fmt ", format) + Chunk("data", std::string(16000, '\x55')) + Chunk("LIST", c.list);
        const std::string path = testing::TempDir() + "long-tags.wav";
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            const std::string bytes = "RIFF" + Little32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        EncodingChoices encoding;
        std::vector<HeaderAttribute> attributes;
        std::vector<std::string> notes;
        ExitStatus status = kExitOk;
        std::string error;
        ASSERT_TRUE(CollectHeaderAttributes(path, encoding, &attributes, &notes, &status, &error)) << error;
        std::remove(path.c_str());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
        std::string shownTitle;
        for (const HeaderAttribute& attribute : attributes) {
            if (attribute.name == WideFromMultiByte(CP_UTF8, "Title")) {
                EXPECT_LE(attribute.value.size(), 0xFFFFu) << "the attribute holds it";
                const std::basic_string<WCHAR> wide(reinterpret_cast<const WCHAR*>(attribute.value.data()),
                                                    attribute.value.size() / sizeof(WCHAR) - 1);
                EXPECT_EQ(wide, WideFromMultiByte(CP_UTF8, c.expectedTitle));
                shownTitle = "found";
            }
        }
        EXPECT_EQ(shownTitle.empty(), c.expectedTitle.empty());
    }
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
    // A few MB are taken (a header attribute beyond 64 KB), 64 MiB are not.
    ASSERT_TRUE(BuildPictureRecord("\xFF\xD8\xFF" + std::string(3 << 20, 'x'), &record, &error)) << error;
    EXPECT_EQ(record.size(), (3u << 20) + 3 + 5 + 2 * (10 + 1) + 2);
    const std::string huge = "\xFF\xD8\xFF" + std::string(kMaxLargeAttributeBytes, 'x');
    EXPECT_FALSE(BuildPictureRecord(huge, &record, &error));
    EXPECT_NE(error.find(std::to_string(kMaxLargeAttributeBytes)), std::string::npos) << error;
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
        {{"--track", "3/2", "in.wav", "out.wma"}, "the track within the count"},
        {{"--track", "3/", "in.wav", "out.wma"}, "the track within the count"},
        {{"--quality", "50", "--bitrate", "64k", "in.wav", "out.wma"}, "give one of them"},
        {{"--bitrate", "5G", "in.wav", "out.wma"}, "bits per second"},
        {{"--bitrate", "5000M", "in.wav", "out.wma"}, "bits per second"},
        {{"in.wav", ""}, "the output name is empty"},
        {{"", "out.wma"}, "the input name is empty"},
        {{"-o", "dir", "a.wav", ""}, "an input name is empty"},
        {{"--tag", std::string(40000, 'N') + "=v", "in.wav", "out.wma"},
         "NNNN... (40000 characters)' is longer than the 1024 characters"},
        {{"--own-conversion", "--buffer-window", "2000", "in.wav", "out.wma"}, "default buffer window"},
        {{"--tag", "Duration=36000000000", "in.wav", "out.wma"}, "Duration is computed by the writer"},
        {{"--tag", "FileSize=1", "in.wav", "out.wma"}, "FileSize is computed by the writer"},
        {{"--tag", "IsVBR=1", "in.wav", "out.wma"}, "IsVBR is computed by the writer"},
    };
    for (const auto& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(Parse(c.words, &options, &error)) << c.phrase;
        EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
    }
}

TEST(OptionsTest, TakesWhatItSaysItTakes) {
    const struct {
        std::vector<std::string> words;
        uint32_t bitRate;
        uint32_t bufferWindow;
    } cases[] = {
        {{"--bitrate", "10M", "in.wav", "out.wma"}, 10000000, 0},
        {{"--bitrate", "128k", "in.wav", "out.wma"}, 128000, 0},
        {{"--track", "3/3", "--bitrate", "1", "in.wav", "out.wma"}, 1, 0},
        {{"--own-conversion", "--buffer-window", "3000", "--bitrate", "1", "in.wav", "out.wma"}, 1, 0},
        {{"--buffer-window", "2000", "--bitrate", "1", "in.wav", "out.wma"}, 1, 2000},
    };
    for (const auto& c : cases) {
        Options options;
        std::string error;
        ASSERT_TRUE(Parse(c.words, &options, &error)) << c.words[1] << ": " << error;
        EXPECT_EQ(c.bitRate, options.encoding.bitRate.value_or(0)) << c.words[1];
        EXPECT_EQ(c.bufferWindow, options.encoding.bufferWindow) << c.words[1];
    }
}

TEST(ShownTextTest, EscapesWhatIsNotPrintableAndCutsWhatIsLong) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"caf\xC3\xA9.wav", "caf\xC3\xA9.wav"},
        {"caf\xE9.wav", "caf\\xE9.wav"},
        {"a\nb\x1B[2J", "a\\x0Ab\\x1B[2J"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::string(48, 'a') + "... (65 characters)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, Shown(c.text));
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
