// SPDX-License-Identifier: LGPL-2.1-or-later
// Audio files of every kind FFmpeg writes, made at test time with tags and a cover, through scrivane-encode:
// its status, the decoded length against FFmpeg's decoding of the input, and the tags and cover FFmpeg reads
// back from what it wrote. A truncated file keeps what arrived; a file that is no audio is refused.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <vector>

namespace encode_test {
namespace {

// The tags every input is made with, and how FFmpeg names them when it reads the WMA file back.
const char kTagOptions[] = "-metadata title='Night Song' -metadata artist='The Band' -metadata album=First "
                           "-metadata date=2019-05-01 -metadata genre=Jazz -metadata track=3/12 "
                           "-metadata composer=Someone -metadata comment='Live, once'";
const std::vector<std::string> kTagsReadBack = {"title=Night Song\n", "artist=The Band\n", "album=First\n",
                                                "WM/Year=2019\n",     "genre=Jazz\n",      "track=3\n",
                                                "composer=Someone\n", "comment=Live, once\n"};
// What FFmpeg's WAV muxer writes of them in the INFO chunk: all but the composer, which INFO has no field for.
const std::vector<std::string> kInfoTagsReadBack = {"title=Night Song\n", "artist=The Band\n", "album=First\n",
                                                    "WM/Year=2019\n",     "genre=Jazz\n",      "track=3\n",
                                                    "comment=Live, once\n"};

struct FormatCase {
    const char* name;
    const char* file;    // the input's name; its extension picks FFmpeg's muxer
    const char* options; // FFmpeg's output options for the audio
    const std::vector<std::string>* tags; // what the container carries of them, null for none
    bool cover;          // ... and a front cover
};

class EncodeToolFormatsTest : public EncodeToolTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    // A two-second 440 Hz stereo tone in the case's format, tagged, with the cover when the format has one.
    std::string MakeInput(const FormatCase& c) {
        const std::string input = PathOf(c.file);
        std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2";
        if (c.cover) {
            command += " -i " + judge::Quote(Cover()) + " -map 0 -map 1 -c:v copy -disposition:v attached_pic";
        }
        command += std::string(" -ac 2 ") + c.options + " " + kTagOptions + " " + judge::Quote(input);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return input;
    }

    std::string Cover() {
        const std::string cover = PathOf("cover.png");
        if (!fs::exists(cover)) {
            judge::Capture("ffmpeg -v error -f lavfi -i color=red:s=16x16 -frames:v 1 " + judge::Quote(cover));
        }
        return cover;
    }
};

TEST_P(EncodeToolFormatsTest, EncodesTheAudioAndCarriesTheTagsOver) {
    const FormatCase& c = GetParam();
    const std::string input = MakeInput(c);
    const std::string output = PathOf("out.wma");
    const ToolRun run = Run(judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    const size_t inputFrames = judge::Decode(input).size() / 2;
    const size_t outputFrames = judge::Decode(output).size() / 2;
    EXPECT_GE(outputFrames, inputFrames) << "every decoded frame of the input";
    EXPECT_LE(outputFrames, inputFrames + size_t(kCodecFrames)) << "no more than the codec's padding";
    EXPECT_EQ(judge::Probe(output).channels, 2);

    const std::string tags = judge::ProbeTags(output);
    for (const std::string& tag : kTagsReadBack) {
        const bool carried = c.tags && std::find(c.tags->begin(), c.tags->end(), tag) != c.tags->end();
        EXPECT_EQ(tags.find(tag) != std::string::npos, carried) << tag << " in\n" << tags;
    }
    if (c.cover) {
        const std::string picture =
            judge::Capture("ffmpeg -v error -i " + judge::Quote(output) + " -map 0:v -c copy -f image2pipe -");
        EXPECT_TRUE(picture == ReadBytes(Cover())) << "the cover's bytes, " << picture.size() << " of them";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeToolFormatsTest,
    ::testing::Values(FormatCase{"Flac", "in.flac", "", &kTagsReadBack, true},
                      FormatCase{"Mp3", "in.mp3", "-b:a 192k", &kTagsReadBack, true},
                      FormatCase{"Opus", "in.opus", "-b:a 128k", &kTagsReadBack, false},
                      FormatCase{"OggVorbis", "in.ogg", "-c:a libvorbis", &kTagsReadBack, false},
                      FormatCase{"M4aAac", "in.m4a", "-c:a aac", &kTagsReadBack, true},
                      FormatCase{"AiffWithId3Chunk", "in.aiff", "-write_id3v2 1", &kTagsReadBack, false},
                      FormatCase{"W64Float", "in.w64", "-c:a pcm_f32le", nullptr, false},
                      FormatCase{"Caf", "in.caf", "", &kTagsReadBack, false},
                      FormatCase{"WavWithInfoChunk", "in.wav", "", &kInfoTagsReadBack, false},
                      FormatCase{"WavWithBextChunk", "in.wav", "-write_bext 1", &kInfoTagsReadBack, false},
                      FormatCase{"Wma", "in.wma", "-c:a wmav2", &kTagsReadBack, false}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Float samples beyond full scale, or not numbers, are clipped on the way to 24-bit PCM and counted, whichever
// reader takes the file: 100 at 1.5 and 10 of 0/0.
TEST_F(EncodeToolTest, ClippedFloatSamplesAreToldForEveryReader) {
    for (const char* file : {"float.w64", "float.wav"}) {
        SCOPED_TRACE(file);
        const std::string input = PathOf(file);
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i "
                               "\"aevalsrc=exprs='if(lt(n\\,100)\\,1.5\\,if(lt(n\\,110)\\,0/0\\,0.5))':d=0.5:s=44100\" "
                               "-c:a pcm_f32le " +
                               judge::Quote(input))
                                  .c_str()),
                  0);
        const ToolRun run = Run("-y " + judge::Quote(input) + " " + judge::Quote(PathOf("float.wma")));
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find(": 110 float samples beyond full scale were clipped"), std::string::npos)
            << run.errors;
    }
}

class EncodeToolLibrariesTest : public EncodeToolFormatsTest {};

// FFmpeg's libraries come into a run for the inputs whose audio needs them, never for a WAV file, whatever
// tags it holds (the tool reads every kind of tag itself), as the dynamic loader reports what it loads; the
// encoder is ours, which needs none of them either.
TEST_F(EncodeToolLibrariesTest, MapsLibavformatOnlyForInputsThatNeedIt) {
    struct LoadCase {
        FormatCase input;
        bool libavformat;
    };
    const LoadCase cases[] = {
        {{"Wav", "in.wav", "", nullptr, false}, false},
        {{"WavWithBextChunk", "in.wav", "-write_bext 1", nullptr, false}, false},
        {{"Flac", "in.flac", "", nullptr, false}, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.input.name);
        const std::string input = MakeInput(c.input);
        int status = -1;
        const std::string loaded =
            judge::Capture("SCRIVANE_ENCODER=own LD_DEBUG=files " + judge::Quote(ToolPath()) + " --quiet -y " +
                               judge::Quote(input) + " " + judge::Quote(PathOf("out.wma")) + " 2>&1",
                           &status);
        EXPECT_EQ(status, 0) << loaded;
        EXPECT_EQ(loaded.find("file=libavformat.so") != std::string::npos, c.libavformat);
        EXPECT_EQ(loaded.find("file=libavcodec.so") != std::string::npos, c.libavformat);
    }
}

// Standard input of any format, through a pipe: a WAV stream by the tool's reader, anything else by the
// platform's source, to the length FFmpeg decodes from it; a stream cut short keeps what arrived, one that is
// no audio is refused.
TEST_F(EncodeToolTest, StandardInputTakesEveryFormat) {
    const struct {
        const char* file;
        size_t keptBytes; // 0: all of it
        int status;
        const char* message; // in the errors, or empty for none
    } cases[] = {
        {"in.flac", 0, 0, ""},
        {"in.mp3", 0, 0, ""},
        {"in.ogg", 0, 0, ""},
        {"in.wav", 0, 0, ""},
        {"cut.flac", 20000, 12, "of audio is missing"},
        {"notes.txt", 0, 4, "standard input: the input is not an audio file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = PathOf(c.file);
        if (std::string(c.file) == "notes.txt") {
            std::ofstream(input) << "a shopping list, not a song\n";
        } else {
            const std::string whole = PathOf(std::string("whole-") + c.file);
            judge::Capture("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 " +
                           judge::Quote(whole));
            const std::string bytes = ReadBytes(whole);
            std::ofstream(input, std::ios::binary) << (c.keptBytes ? bytes.substr(0, c.keptBytes) : bytes);
        }
        const std::string output = PathOf("piped.wma");
        const ToolRun run = Run("-y - " + judge::Quote(output), "", input);
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (*c.message) {
            EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        } else {
            EXPECT_EQ(run.errors, "");
        }
        if (c.status != 0) {
            continue;
        }
        const size_t inputFrames = judge::Decode(input).size() / 2;
        const size_t outputFrames = judge::Decode(output).size() / 2;
        EXPECT_GE(outputFrames, inputFrames) << "every decoded frame of the input";
        EXPECT_LE(outputFrames, inputFrames + size_t(kCodecFrames)) << "no more than the codec's padding";
    }
}

TEST_F(EncodeToolTest, ATruncatedFileKeepsWhatArrived) {
    const std::string whole = PathOf("whole.flac");
    judge::Capture("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 " +
                   judge::Quote(whole));
    const std::string cut = PathOf("cut.flac");
    const std::string bytes = ReadBytes(whole);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const std::string output = PathOf("cut.wma");
    const ToolRun run = Run(judge::Quote(cut));
    EXPECT_EQ(run.status, 12) << run.errors;
    EXPECT_NE(run.errors.find("of the 0:03.0 it declares"), std::string::npos) << run.errors;
    const size_t arrived = judge::Decode(cut).size() / 2;
    const size_t kept = judge::Decode(output).size() / 2;
    EXPECT_GT(arrived, 44100u / 2);
    EXPECT_GE(kept + 4608, arrived) << "the frames that arrived, but for the one cut in two";
    EXPECT_LE(kept, arrived + size_t(kCodecFrames));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(EncodeToolTest, AnInterruptedFileFinishesWithWhatWasEncoded) {
    const std::string flac = PathOf("long.flac");
    judge::Capture("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1800 " +
                   judge::Quote(flac));
    const std::string output = PathOf("long.wma");
    pid_t source = -1;
    const pid_t tool = SpawnPipeline("true", {"--quiet", "--bitrate", "32000", flac, output}, &source);
    waitpid(source, nullptr, 0);
    for (int i = 0; i < 200 && Leftovers().empty(); ++i) {
        usleep(50000);
    }
    usleep(200000);
    kill(tool, SIGINT);
    EXPECT_EQ(WaitForExit(tool), 130);
    EXPECT_TRUE(Leftovers().empty());
    const judge::StreamInfo info = judge::Probe(output);
    EXPECT_EQ(info.codec, "wmav2");
    EXPECT_GT(info.duration, 0.1);
    EXPECT_LT(info.duration, 1800) << "stopped before the end";
}

TEST_F(EncodeToolTest, AFileThatIsNoAudioIsRefused) {
    const std::string input = PathOf("notes.mp3");
    std::ofstream(input) << "a shopping list, not a song\n";
    const ToolRun run = Run(judge::Quote(input));
    EXPECT_EQ(run.status, 4) << run.errors;
    EXPECT_EQ(run.errors, "scrivane-encode: " + input +
                              ": the input is not an audio file the system reads (no source filter takes it)\n");
    EXPECT_FALSE(fs::exists(PathOf("notes.wma")));
}

} // namespace
} // namespace encode_test
