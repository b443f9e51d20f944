// SPDX-License-Identifier: LGPL-2.1-or-later
// The tool's own tag readers: files of every kind FFmpeg writes with tags and a cover (made at build time by
// MakeTagInputs.sh), the details of each format that FFmpeg does not write, and broken tag blocks, which
// give the tags before the fault and nothing past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/scrivane-encode/TagInputs.h"
#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/TagSource.h"

namespace {

using namespace scrivane_encode;
using Tags = tag_inputs::Attributes;
using tag_inputs::InputPath;
using tag_inputs::ReadBytes;

// Builds tagged audio files byte by byte in memory, runs the tag readers over them and compares
// the attributes and cover that come back. The builders nest: integers of a given width and byte
// order go into frames, blocks, boxes, descriptors and pages, whose length fields are worked out
// from their bodies, and broken files come from a false count, a false length or a cut. TagsOf
// feeds the bytes to the readers and Attributes turns the result into a map to compare. The first
// test also reads files from disk. No test leaves state for another.
std::string Number(uint64_t value, int bytes, bool little) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        // Number(0x0102, 2, false) shifts by 8 and then 0 and gives 01 02; with `little` set the
        // shifts are 0 and then 8, which gives 02 01.
        const int shift = 8 * (little ? i : bytes - 1 - i);
        text.push_back(char(value >> shift & 0xFF));
    }
    return text;
}
std::string Be32(uint32_t value) {
    return Number(value, 4, false);
}
std::string Le32(uint32_t value) {
    return Number(value, 4, true);
}
std::string Le16(uint16_t value) {
    return Number(value, 2, true);
}

// A literal's bytes, zeros included.
template <size_t N> std::string B(const char (&bytes)[N]) {
    // N counts the zero that ends the literal, so N - 1 drops that one and keeps those inside.
    // B("\0B\0a") is four bytes, where a string made from the plain pointer would stop at the
    // first zero and be empty.
    return std::string(bytes, N - 1);
}

// Spreads 28 bits over four bytes of seven, the top bit of each left clear: 200 becomes 00 00 01
// 48. A value above 0x0FFFFFFF loses its upper bits.
std::string Synchsafe(uint32_t value) {
    return {char(value >> 21 & 0x7F), char(value >> 14 & 0x7F), char(value >> 7 & 0x7F), char(value & 0x7F)};
}

// Each attribute's last value, as the header ends up with it.
Tags Attributes(const FileTags& found) {
    Tags tags;
    for (const TagSetting& tag : found.tags) {
        // A repeated attribute overwrites the earlier one, so a comparison with this map cannot
        // tell whether a reader reported it once or several times.
        tags[tag.attribute] = tag.text;
    }
    return tags;
}

// Only the bytes are passed on, with no file name, so the format has to be told from the content.
FileTags TagsOf(const std::string& bytes) {
    MemoryTagSource source(bytes);
    return ReadTagsOf(source);
}

TEST(TagReadersTest, FilesOfEveryKindGiveTheirTagsAndCover) {
    const std::string cover = ReadBytes(InputPath("cover.png"));
    // Stops here when the picture is absent: an empty `cover` would equal the empty result of a
    // reader that found none, and the check below would pass for the wrong reason.
    ASSERT_FALSE(cover.empty()) << "the inputs made with the build, in " << InputPath("");
    for (const tag_inputs::TagInput& c : tag_inputs::TagInputFiles()) {
        SCOPED_TRACE(c.file ? c.file : "WAV with an id3 chunk");
        // A null file name marks the one input that is built in memory rather than read from disk.
        const FileTags found =
            c.file ? ReadFileTags(InputPath(c.file)) : TagsOf(tag_inputs::WavWithId3Chunk());
        EXPECT_EQ(Attributes(found), c.tags);
        // Compared inside EXPECT_TRUE so that a failure prints the size and not the bytes of the
        // image.
        EXPECT_TRUE(found.cover == (c.cover ? cover : std::string()))
            << found.cover.size() << " bytes of cover";
    }
}

// ID3v2 as other writers make it: 2.3 with UTF-16 and unsynchronisation, 2.2's three-letter frames, and
// pictures of several kinds, of which the front cover is taken.
std::string Id3Tag(char version, char flags, const std::string& frames) {
    // The size counts the frames alone, not the ten bytes of this header. `version` and `flags`
    // are raw byte values, so callers pass 3 or 4 and not the digits.
    return std::string("ID3") + version + '\0' + flags + Synchsafe(uint32_t(frames.size())) + frames;
}
// Version 2.3 writes the frame size as a plain big-endian number, followed by two flag bytes.
std::string Frame23(const std::string& id, const std::string& body) {
    return id + Be32(uint32_t(body.size())) + std::string(2, '\0') + body;
}
// Version 2.4 writes the frame size synchsafe. The two forms agree below 128 and part from there:
// 200 is 00 00 00 C8 in 2.3 and 00 00 01 48 here.
std::string Frame24(const std::string& id, const std::string& body) {
    return id + Synchsafe(uint32_t(body.size())) + std::string(2, '\0') + body;
}
// Version 2.2 has a header of six bytes: three letters, a size of three bytes and no flags.
std::string Frame22(const std::string& id, const std::string& body) {
    return id + Number(body.size(), 3, false) + body;
}

TEST(TagReadersTest, Id3v2OfEveryVersionAndEncoding) {
    // The leading 1 is the encoding byte for UTF-16 with a byte order mark, and FF FE says
    // little-endian. Literals in this test are split where the text would otherwise run into an
    // escape: "\x00Caf" would take C, a and f as hex digits, and "\013" would be one octal
    // character.
    const std::string utf16Title = B("\x01\xFF\xFE"
                                     "N\0\xE9\0");
    // The encoding byte and the MIME type with its closing zero. Each case adds the picture type,
    // an empty description and the image.
    const std::string picture = B("\x00image/png\0");
    const struct {
        const char* name;
        // In the unsynchronised case the frame's size is 4 although five bytes are stored: it
        // counts the text as it stands once the zero after 0xFF is taken out. In the compressed
        // and encrypted case the sizes are right, so a reader can step over both frames and still
        // reach TALB.
        std::string tag;
        // The comment described as iTunNORM must not become the Description; the one with an empty
        // description does. Genre numbers turn into names, "(8)Free Jazz" keeps its own name, and
        // 999, which has no name, stays as written.
        Tags tags;
        // Of pictures with types 0, 3 and 3 the first of type 3 is expected, neither the first in
        // the tag nor the last.
        std::string cover;
    } cases[] = {
        {"2.3: UTF-16 with its byte order mark, big-endian UTF-16, Latin-1",
         Id3Tag(3, 0,
                Frame23("TIT2", utf16Title) + Frame23("TPE1", B("\x02\0B\0a")) +
                    Frame23("TALB", B("\x00"
                                      "Caf\xE9")) +
                    Frame23("TPE3", B("\x03Maestro")) +
                    Frame23("TYER", B("\x00"
                                      "1987"))),
         {{"Title", "N\xC3\xA9"},
          {"Author", "Ba"},
          {"WM/AlbumTitle", "Caf\xC3\xA9"},
          {"WM/Conductor", "Maestro"},
          {"WM/Year", "1987"}},
         ""},
        {"2.3 unsynchronised: the zero after 0xFF is not the text's",
         Id3Tag(3, char(0x80),
                "TIT2" + Be32(4) +
                    B("\0\0"
                      "\x00"
                      "A\xFF\x00"
                      "B")),
         {{"Title", "A\xC3\xBF"
                    "B"}},
         ""},
        {"2.4: several strings, comments with and without a description, lyrics, user text",
         Id3Tag(4, 0,
                Frame24("TCON", B("\x03Jazz\0Blues")) +
                    Frame24("COMM", B("\x03"
                                      "engiTunNORM\0 0000")) +
                    Frame24("COMM", B("\x03"
                                      "eng\0Fine")) +
                    Frame24("USLT", B("\x03"
                                      "eng\0La la")) +
                    Frame24("TXXX", B("\x03"
                                      "ALBUMARTIST\0Various")) +
                    Frame24("TXXX", B("\x03"
                                      "USLT\0Lo lo"))),
         {{"WM/Genre", "Jazz; Blues"},
          {"Description", "Fine"},
          {"WM/Lyrics", "Lo lo"},
          {"WM/AlbumArtist", "Various"}},
         ""},
        {"2.4: the front cover rather than the first picture",
         Id3Tag(4, 0,
                Frame24("APIC", picture + B("\x00\0first")) + Frame24("APIC", picture + B("\x03\0front")) +
                    Frame24("APIC", picture + B("\x03\0later"))),
         {},
         "front"},
        {"2.2: three-letter frames and a picture named by its format",
         Id3Tag(2, 0,
                Frame22("TT2", B("\x00"
                                 "Old")) +
                    Frame22("PIC", B("\x00PNG\x03\0image"))),
         {{"Title", "Old"}},
         "image"},
        {"genres by ID3v1's numbers, with and without a name of their own",
         Id3Tag(4, 0,
                Frame24("TCON", B("\x03(17)\0"
                                  "13\0(8)Free Jazz\0(999)"))),
         {{"WM/Genre", "Rock; Pop; Free Jazz; (999)"}},
         ""},
        {"compressed and encrypted frames are passed over",
         Id3Tag(4, 0,
                "TIT2" + Synchsafe(5) + B("\0\x08\x03zzzz") + "TPE1" + Synchsafe(5) + B("\0\x04\x03zzzz") +
                    Frame24("TALB", B("\x03Kept"))),
         {{"WM/AlbumTitle", "Kept"}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 64 zeros lie beyond the size given in the tag's header; they stand for the rest of
        // the file and must add nothing.
        const FileTags found = TagsOf(c.tag + std::string(64, '\0'));
        EXPECT_EQ(Attributes(found), c.tags);
        EXPECT_EQ(found.cover, c.cover);
    }
}

// ID3v1.1 at the end of an MP3 file: fixed fields filled with zeros or spaces, the track in the comment's
// last byte, the genre by number; where an ID3v2 tag opens the file, its values win.
TEST(TagReadersTest, Id3v1AtTheEnd) {
    // `text` must not be longer than `bytes`, or the unsigned subtraction wraps round.
    const auto field = [](const std::string& text, size_t bytes) {
        return text + std::string(bytes - text.size(), '\0');
    };
    // The parts add up to the fixed 128 bytes: 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1. The zero
    // before the last two bytes is what marks the 7 as a track number rather than comment text;
    // the 8 is the genre.
    const std::string v1 = "TAG" + field("Old Title", 30) + "Old Band" + std::string(22, ' ') +
                           field("Caf\xE9", 30) + "1999" + field("Said", 28) + '\0' + '\x07' + '\x08';
    const std::string audio(400, '\xFF');
    const Tags alone = {{"Title", "Old Title"}, {"Author", "Old Band"},  {"WM/AlbumTitle", "Caf\xC3\xA9"},
                        {"WM/Year", "1999"},    {"Description", "Said"}, {"WM/TrackNumber", "7"},
                        {"WM/Genre", "Jazz"}};
    EXPECT_EQ(Attributes(TagsOf(audio + v1)), alone);
    // The ID3v2 tag holds only a title, so the other six values must still come from the block at
    // the end.
    Tags both = alone;
    both["Title"] = "New";
    EXPECT_EQ(Attributes(TagsOf(Id3Tag(4, 0, Frame24("TIT2", B("\x03New"))) + audio + v1)), both);
    // With one byte gone, the last 128 bytes of the input start with a byte of audio instead of
    // "TAG", so no tag is recognised.
    EXPECT_EQ(Attributes(TagsOf(audio + v1.substr(0, 127))), Tags()) << "cut";
}

// The first byte holds the block type in its lower seven bits and the mark of the last block in
// its top bit; the length after it leaves out these four header bytes.
std::string FlacBlock(int type, const std::string& body, bool last) {
    return char(type | (last ? 0x80 : 0)) + Number(body.size(), 3, false) + body;
}
// `count` is written as given, whatever the number of comments, so a case can claim more than
// follow. The lengths are little-endian even inside FLAC, whose own lengths are big-endian.
std::string VorbisComment(const std::vector<std::string>& comments, uint32_t count) {
    std::string block = Le32(4) + "Lavf" + Le32(count);
    for (const std::string& comment : comments) {
        block += Le32(uint32_t(comment.size())) + comment;
    }
    return block;
}
// The size includes the eight bytes of size and type, so Box("ftyp", "M4A ") starts with 12.
std::string Box(const std::string& type, const std::string& body) {
    return Be32(uint32_t(8 + body.size())) + type + body;
}
// The four zeros that open the meta box are its version and flags. `items` goes in unchecked, so a
// case can append a damaged item while the boxes around it keep correct sizes.
std::string Mp4File(const std::string& items) {
    return Box("ftyp", "M4A ") +
           Box("moov", Box("udta", Box("meta", std::string(4, '\0') + Box("hdlr", std::string(25, '\0')) +
                                                   Box("ilst", items))));
}
// The 1 marks the value as UTF-8 text; the zero after it is the locale.
std::string Mp4Text(const std::string& type, const std::string& text) {
    return Box(type, Box("data", Be32(1) + Be32(0) + text));
}
// An ASF header of extended content descriptors (name, text), claiming `count` of them.
std::string AsfHeader(const std::vector<std::pair<std::string, std::string>>& descriptors, uint16_t count) {
    // Widens ASCII to UTF-16LE with a closing zero, so "Lost" takes ten bytes.
    const auto wide = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii + '\0') {
            bytes += std::string(1, c) + '\0';
        }
        return bytes;
    };
    std::string body = Le16(count);
    for (const auto& descriptor : descriptors) {
        const std::string name = wide(descriptor.first), value = wide(descriptor.second);
        // Both lengths are in bytes and include the closing zero; the 0 between them is the type
        // of a Unicode string.
        body += Le16(uint16_t(name.size())) + name + Le16(0) + Le16(uint16_t(value.size())) + value;
    }
    const std::string extended = B("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50");
    // An object's size includes its own 24 bytes of identifier and size. The header object below
    // has 30, with four more for the number of objects and two reserved.
    const std::string object = extended + Number(24 + body.size(), 8, true) + body;
    const std::string header = B("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
    return header + Number(30 + object.size(), 8, true) + Le32(1) + std::string("\x01\x02", 2) + object;
}
// A page of stream 7 holding `data`, which ends a packet unless `ends` is false (then a multiple of 255).
std::string OggPage(uint8_t flags, uint32_t sequence, const std::string& data, bool ends = true) {
    // A packet's length is the sum of its lacing values and ends at the first one below 255: 400
    // bytes give 255 and 145, and exactly 255 give 255 and 0. Leaving out that last value makes
    // the packet go on in the next page. The number of values must fit one byte. The checksum
    // field stays zero, so the expected title depends on a reader that does not compare it.
    std::string lacing;
    size_t left = data.size();
    for (; left >= 255; left -= 255) {
        lacing.push_back(char(255));
    }
    if (ends) {
        lacing.push_back(char(left));
    }
    return "OggS" + std::string(1, '\0') + char(flags) + std::string(8, '\0') + Le32(7) + Le32(sequence) +
           std::string(4, '\0') + char(lacing.size()) + lacing + data;
}

// MP4 items as other writers make them: QuickTime's plain meta box, a freeform item, UTF-16 text, a genre
// by number and a track without its total.
TEST(TagReadersTest, Mp4ItemsOfOtherWriters) {
    // Here hdlr follows the header of the meta box directly, without the four version bytes that
    // Mp4File writes.
    const std::string plainMeta =
        Box("ftyp", "qt  ") +
        Box("moov", Box("udta", Box("meta", Box("hdlr", std::string(25, '\0')) +
                                                Box("ilst", Mp4Text("\xA9nam", "Plain")))));
    // A freeform item carries its key in the name box, after four bytes of version and flags, and
    // "CONDUCTOR" must lead to the same attribute as a standard tag would.
    const std::string freeform = Box("----", Box("mean", std::string(4, '\0') + "com.apple.iTunes") +
                                                 Box("name", std::string(4, '\0') + "CONDUCTOR") +
                                                 Box("data", Be32(1) + Be32(0) + "Maestro"));
    // Type 2 marks big-endian UTF-16. The gnre number counts from one, so 9 is ID3v1's genre 8,
    // Jazz. The track item ends after its number, with no room for a total.
    const std::string items = freeform +
                              Box("\xA9"
                                  "ART",
                                  Box("data", Be32(2) + Be32(0) + B("\0B\0a"))) +
                              Box("gnre", Box("data", Be32(0) + Be32(0) + B("\0\x09"))) +
                              Box("trkn", Box("data", Be32(0) + Be32(0) + B("\0\0\0\x05")));
    // The parentheses round the expected map keep the macro from splitting it at its commas.
    EXPECT_EQ(Attributes(TagsOf(plainMeta)), (Tags{{"Title", "Plain"}}));
    EXPECT_EQ(
        Attributes(TagsOf(Mp4File(items))),
        (Tags{{"WM/Conductor", "Maestro"}, {"Author", "Ba"}, {"WM/Genre", "Jazz"}, {"WM/TrackNumber", "5"}}));
}

// Lengths and counts past the end of their block, cut files: the tags before the fault, no more, and
// nothing read from outside the input.
TEST(TagReadersTest, BrokenBlocksGiveWhatCameBefore) {
    const std::string opusHead = "OpusHead" + std::string(11, '\1');
    // Long enough to need two pages.
    const std::string opusTags =
        "OpusTags" + VorbisComment({"TITLE=Over pages", "X=" + std::string(400, 'x')}, 2);
    // Not marked as the last block, because the cases put another after it. The one cut to 20
    // bytes keeps "fLaC", the block header, the vendor and the count, and so ends just before the
    // first comment.
    const std::string flacTitle = FlacBlock(4, VorbisComment({"TITLE=Kept"}, 1), false);
    // The Opus comment packet is 446 bytes long and is split into 255 and 191. Its title lies
    // within the first 40, yet the case cut at 400 expects nothing, since the packet never
    // completes. The 64-bit box size of 3 is less than the 16 bytes of its own header, so a reader
    // that stepped by it would land inside that header.
    const struct {
        const char* name;
        std::string bytes;
        // Where the block that holds the tags claims to be longer than the file, nothing is
        // expected, even for the WAV whose ID3 tag is complete. The empty CAF artist gives no
        // attribute either.
        Tags tags;
    } cases[] = {
        {"FLAC: a count of comments far beyond the block",
         "fLaC" + FlacBlock(4, VorbisComment({"TITLE=Kept", "ARTIST=Also"}, 0xFFFFFFFF), true),
         {{"Title", "Kept"}, {"Author", "Also"}}},
        {"FLAC: a comment longer than its block",
         "fLaC" + FlacBlock(4, VorbisComment({"TITLE=Kept"}, 2) + Le32(0x7FFFFFF0) + "ARTIST=x", true),
         {{"Title", "Kept"}}},
        {"FLAC: a block longer than the file",
         "fLaC" + flacTitle + FlacBlock(6, "", false).substr(0, 1) + "\xFF\xFF\xFF",
         {{"Title", "Kept"}}},
        {"FLAC: a picture whose image runs past its block",
         "fLaC" + flacTitle +
             FlacBlock(6, Be32(3) + Be32(0) + Be32(0) + std::string(16, '\0') + Be32(999) + "img", true),
         {{"Title", "Kept"}}},
        {"FLAC: cut inside the comments", ("fLaC" + flacTitle).substr(0, 20), {}},
        {"FLAC: METADATA_BLOCK_PICTURE that is no base64",
         "fLaC" + FlacBlock(4, VorbisComment({"METADATA_BLOCK_PICTURE=*!*", "TITLE=Kept"}, 2), true),
         {{"Title", "Kept"}}},
        {"ID3v2: a frame longer than the tag",
         Id3Tag(4, 0, Frame24("TIT2", B("\x03Kept")) + "TPE1" + Synchsafe(0x0FFFFFFF) + B("\0\0\x03x")),
         {{"Title", "Kept"}}},
        {"ID3v2: a tag longer than the file", Id3Tag(4, 0, Frame24("TIT2", B("\x03Lost"))).substr(0, 16), {}},
        {"ID3v2: a size that is not synchsafe", B("ID3\x04\0\0\x7F\x7F\x7F\xFF") + std::string(64, 'x'), {}},
        {"ID3v2: an extended header longer than the tag",
         Id3Tag(4, 0x40, Synchsafe(0x0FFFFFFF) + Frame24("TIT2", B("\x03Lost"))),
         {}},
        {"MP4: an item longer than the list",
         Mp4File(Mp4Text("\xA9nam", "Kept") + Be32(0xFFFFFF00) +
                 "\xA9"
                 "ART"),
         {{"Title", "Kept"}}},
        {"MP4: a movie box longer than the file", Mp4File(Mp4Text("\xA9nam", "Lost")).substr(0, 60), {}},
        {"MP4: a 64-bit box size smaller than its header",
         Box("ftyp", "M4A ") + Be32(1) + "moov" + Number(3, 8, false),
         {}},
        {"Ogg: a comment packet over two pages",
         OggPage(2, 0, opusHead) + OggPage(0, 1, opusTags.substr(0, 255), false) +
             OggPage(1, 2, opusTags.substr(255)),
         {{"Title", "Over pages"}}},
        {"Ogg: the second page cut",
         (OggPage(2, 0, opusHead) + OggPage(0, 1, opusTags.substr(0, 255), false) +
          OggPage(1, 2, opusTags.substr(255)))
             .substr(0, 400),
         {}},
        {"Ogg: a first page that begins no stream", OggPage(0, 0, opusHead) + OggPage(0, 1, opusTags), {}},
        {"ASF: more descriptors claimed than there are",
         AsfHeader({{"WM/AlbumTitle", "Kept"}}, 0xFFFF),
         {{"WM/AlbumTitle", "Kept"}}},
        {"ASF: a header longer than the file", AsfHeader({{"Title", "Lost"}}, 1).substr(0, 50), {}},
        {"CAF: more entries claimed than there are",
         "caff" + B("\0\1\0\0") + "info" + Number(24, 8, false) + Be32(0xFFFFFFFF) +
             B("title\0Kept\0artist\0\0\0"),
         {{"Title", "Kept"}}},
        {"WAV: an id3 chunk longer than the file",
         "RIFF" + Le32(100) + "WAVE" + "id3 " + Le32(0xFFFFFFF0) +
             Id3Tag(4, 0, Frame24("TIT2", B("\x03Lost"))),
         {}},
        {"AIFF: a name chunk cut", "FORM" + Le32(0) + "AIFF" + "NAME" + Be32(400) + "Lost", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTags found = TagsOf(c.bytes);
        EXPECT_EQ(Attributes(found), c.tags);
        // Holds for the picture cases too: an image of 3 bytes declared as 999 must not come back
        // in part.
        EXPECT_EQ(found.cover, "");
    }
}

} // namespace
