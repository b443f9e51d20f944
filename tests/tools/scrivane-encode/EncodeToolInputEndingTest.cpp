// SPDX-License-Identifier: LGPL-2.1-or-later
// How a run of scrivane-encode ends for bad and odd inputs and for stop signals: its status, its sentence,
// and the audio that arrived kept in a file FFmpeg decodes.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace encode_test {
namespace {

// Bad and odd inputs: how each ends, what it says, and what is left at the output.
struct InputCase {
    // Doubles as the test's name suffix, where GoogleTest takes only letters, digits and
    // underscores and wants no duplicates. The test body also compares it with "MissingInput", so
    // renaming that case would make the input file appear.
    const char* name;
    const char* ffmpeg;  // FFmpeg's output options for the two-second input
    const char* edit;    // what is done to its bytes (see EditInput)
    const char* options; // of the tool
    bool throughPipe;    // the input comes on standard input through a pipe
    // A non-zero status also requires standard error to begin with the tool's name. It does not
    // mean an empty output: status 12 comes with a kept file.
    int status;
    const char* phrase; // part of standard error; "" when anything goes
    double keptSeconds; // the decoded length of the kept output; -1: no output may exist
    // Divides the decoded sample count, so it must be non-zero wherever keptSeconds is not
    // negative. The refused cases can leave it at 0 because the test returns before using it.
    int keptChannels;
};

// Two channels of two bytes make 4 bytes a frame, which the "cut after 1 s" edit relies on.
constexpr const char* kStereo16 = "-ac 2 -c:a pcm_s16le";

class EncodeToolInputTest : public EncodeToolTest, public ::testing::WithParamInterface<InputCase> {
protected:
    // Works on its own copy of the WAV bytes. A name that matches no branch returns them
    // unchanged; the cases with an empty edit use this, but a misspelt edit would pass through
    // just as silently. The fixed offsets assume that the fmt chunk directly follows the 12-byte
    // RIFF header, so its body starts at 20: channels at 22, rate at 24, byte rate at 28, bits per
    // sample at 34.
    std::string EditInput(std::string wav, const std::string& edit) const {
        const size_t data = DataChunk(wav);
        if (edit == "cut after 1 s") {
            // Skips the chunk's 8 bytes of id and size, then keeps 44100 frames of 4 bytes, 176400
            // bytes in all. One of the two declared seconds is gone, hence "0:01.0 of audio is
            // missing".
            return wav.substr(0, data + 8 + 44100 * 4); // the header still declares 2 s
        }
        if (edit == "zero data size") {
            PutAt(wav, data + 4, 0, 4);
        } else if (edit == "RIFF size one byte too large") {
            // A correct RIFF size counts everything after the first 8 bytes, so this declares a
            // single byte that is not there.
            PutAt(wav, 4, uint32_t(wav.size() - 8 + 1), 4);
        } else if (edit == "rate 4000000000 Hz") {
            PutAt(wav, 24, 4000000000u, 4);
            // 16000000000 modulo 2^32 is 3115098112; the unsigned multiplication wraps by
            // definition.
            PutAt(wav, 28, 4000000000u * 4, 4); // the byte rate, wrapped as a 32-bit writer wraps it
        } else if (edit == "24 valid bits in 16") {
            // Offset 38 holds the valid bits only in an extensible fmt chunk. With a plain 16-byte
            // body, fmt ends at 36 and this would overwrite the next chunk's id, so the case using
            // this edit has six channels, for which FFmpeg writes the extensible form.
            PutAt(wav, 38, 24, 2);
        } else if (edit == "header cut inside fmt") {
            // Leaves 10 bytes of the fmt body: the format tag, channels, rate and half of the byte
            // rate.
            return wav.substr(0, 30);
        } else if (edit == "text") {
            return "this is text, not audio";
        } else if (edit == "0 channels") {
            PutAt(wav, 22, 0, 2);
        } else if (edit == "4-bit samples") {
            PutAt(wav, 34, 4, 2);
        }
        return wav;
    }
};

TEST_P(EncodeToolInputTest, EndsAsItShouldAndKeepsWhatArrived) {
    const InputCase& c = GetParam();
    const std::string input = PathOf("in.wav");
    if (std::string(c.name) != "MissingInput") {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file.
        std::ofstream(input, std::ios::binary) << EditInput(FfmpegWav(c.ffmpeg), c.edit);
    }
    const std::string output = PathOf("out.wma");
    const std::string source = c.throughPipe ? "-" : judge::Quote(input);
    const ToolRun run = Run(std::string(c.options) + " " + source + " " + judge::Quote(output), "",
                            c.throughPipe ? input : "");
    EXPECT_EQ(run.status, c.status) << run.errors;
    // An empty phrase is found at position 0, so such cases accept whatever was said.
    EXPECT_NE(run.errors.find(c.phrase), std::string::npos) << run.errors;
    if (c.status != 0) {
        EXPECT_EQ(run.errors.find("scrivane-encode: "), 0u) << "sentences named after the tool";
    }
    // Stands before the early return so that it covers refused inputs as well as kept outputs.
    EXPECT_TRUE(Leftovers().empty());
    if (c.keptSeconds < 0) {
        EXPECT_FALSE(fs::exists(output));
        return;
    }
    EXPECT_NE(run.output.find("Wrote " + output), std::string::npos) << run.output;
    const judge::StreamInfo info = judge::Probe(output);
    EXPECT_EQ(info.codec, "wmav2");
    EXPECT_EQ(info.channels, c.keptChannels);
    const std::vector<float> decoded = judge::Decode(output);
    // Decoded samples are interleaved: 176400 values in stereo are 88200 frames, or 2.0 seconds at
    // 44100 Hz.
    const double seconds = double(decoded.size()) / c.keptChannels / 44100;
    EXPECT_GE(seconds, c.keptSeconds - 0.01) << "decoded length";
    EXPECT_LE(seconds, c.keptSeconds + kCodecFrames / 44100) << "decoded length";
    // Length alone would also pass for silence or noise; the 440 Hz tone shows that the audio
    // itself survived conversion, downmixing and clipping.
    EXPECT_NEAR(judge::DominantFrequency(decoded, c.keptChannels, 44100, 300, 600), 440, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolInputTest,
    ::testing::Values(
        // Audio that ends early is kept, and its loss has its own status.
        InputCase{"CutShortOnDisk", kStereo16, "cut after 1 s", "", false, 12, "0:01.0 of audio is missing",
                  1.0, 2},
        InputCase{"CutShortInAPipe", kStereo16, "cut after 1 s", "", true, 12, "0:01.0 of audio is missing",
                  1.0, 2},
        InputCase{"ZeroDataSizeFollowedByAudio", kStereo16, "zero data size", "", false, 0, "gives no size",
                  2.0, 2},
        InputCase{"RiffSizeOneByteTooLarge", kStereo16, "RIFF size one byte too large", "", false, 0, "", 2.0,
                  2},
        InputCase{"Float32", "-ac 2 -c:a pcm_f32le", "", "", false, 0, "", 2.0, 2},
        InputCase{"Float64SurroundExtensible", "-ac 6 -c:a pcm_f64le", "", "--channels 2", false, 0,
                  "the 6 input channels are downmixed to stereo", 2.0, 2},
        InputCase{"FloatBeyondFullScale", "-ac 1 -af volume=12 -c:a pcm_f32le", "", "--bitrate 32000", false,
                  0, "beyond full scale were clipped", 2.0, 1},
        InputCase{"Int32WithOwnConversion", "-ac 2 -c:a pcm_s32le", "", "--own-conversion", false, 0, "", 2.0,
                  2},
        InputCase{"Rf64", "-ac 2 -c:a pcm_s16le -rf64 always", "", "", false, 0, "", 2.0, 2},
        // Refused before anything is written.
        InputCase{"RateNearTwoToThe32WithOwnConversion", kStereo16, "rate 4000000000 Hz", "--own-conversion",
                  false, 5, "4000000000 Hz is above the 768000 Hz", -1, 0},
        InputCase{"ValidBitsBeyondTheContainer", "-ac 6 -c:a pcm_s16le", "24 valid bits in 16", "", false, 4,
                  "24 valid bits in 16-bit samples", -1, 0},
        InputCase{"TruncatedHeader", kStereo16, "header cut inside fmt", "", false, 4, "declares", -1, 0},
        InputCase{"NotAudio", kStereo16, "text", "", false, 4, "the input is not an audio file", -1, 0},
        InputCase{"ZeroChannels", kStereo16, "0 channels", "", false, 5, "0 channels", -1, 0},
        InputCase{"FourBitSamples", kStereo16, "4-bit samples", "", false, 5, "4-bit", -1, 0},
        InputCase{"MissingInput", kStereo16, "", "", false, 3, "cannot open", -1, 0},
        InputCase{"NoCodecFormat", kStereo16, "", "--rate 11111", false, 6, "nearest", -1, 0},
        InputCase{"ProfessionalCodec", kStereo16, "", "--codec pro", false, 6,
                  "the Windows Media runtime in use offers no WMA Professional codec", -1, 0},
        InputCase{"LosslessCodec", kStereo16, "", "--codec lossless", false, 6,
                  "the Windows Media runtime in use offers no WMA Lossless codec", -1, 0},
        InputCase{"TwoPassesAtAQuality", kStereo16, "", "--quality 50 --passes 2", false, 6,
                  "two-pass encoding is not offered by the runtime in use", -1, 0},
        InputCase{"TwoPassesAtABitRate", kStereo16, "", "--passes 2", false, 2, "--passes 2 needs --quality",
                  -1, 0},
        InputCase{"BadOption", kStereo16, "", "--bitrate fast", false, 2, "--bitrate", -1, 0},
        InputCase{"NoThreads", kStereo16, "", "--threads 0", false, 2, "thread count", -1, 0}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    int signal;
    // Follows the shell's convention of 128 plus the signal number: SIGHUP 1 gives 129, SIGINT 2
    // gives 130, SIGTERM 15 gives 143.
    int status;
};

class EncodeToolStopTest : public EncodeToolTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Waits until the tool's temporary file exists, then a little longer for the audio to reach it.
    bool WaitForTemporaryFile() {
        // Gives up after 200 waits of 50 ms, about 10 seconds, so a tool that never starts writing
        // fails the test instead of hanging it.
        for (int i = 0; i < 200; ++i) {
            if (!Leftovers().empty()) {
                usleep(500000);
                return true;
            }
            usleep(50000);
        }
        return false;
    }
};

TEST_P(EncodeToolStopTest, AStalledPipeStillStopsAndTheAudioIsKept) {
    const StopCase& c = GetParam();
    const std::string wav = WriteWav("in.wav", WavFormat{44100, 2, 16, 3.0});
    const std::string output = PathOf("out.wma");
    pid_t source = -1;
    // Lets through the 44-byte header and 176400 bytes of samples, exactly one second of the three
    // the header declares.
    const pid_t tool = SpawnPipeline(StallingSource(wav, 44 + 44100 * 4), {"-", output}, &source);
    ASSERT_TRUE(WaitForTemporaryFile());
    kill(tool, c.signal);
    EXPECT_EQ(WaitForExit(tool), c.status);
    // The source must outlive the tool. Killing it earlier would close the pipe, and the run could
    // then end through end of input instead of through the signal.
    kill(source, SIGKILL);
    waitpid(source, nullptr, 0);
    EXPECT_TRUE(Leftovers().empty());
    const std::vector<float> decoded = judge::Decode(output);
    // One second of stereo is 88200 values; the bound of 79380 allows a tenth to be lost at the
    // cut.
    EXPECT_GE(decoded.size(), size_t(2 * 44100 * 0.9)) << "the second of audio that arrived";
    EXPECT_EQ(judge::Probe(output).codec, "wmav2");
}

TEST_P(EncodeToolStopTest, AStalledHeaderStopsWithNothingWritten) {
    const StopCase& c = GetParam();
    const std::string wav = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    pid_t source = -1;
    // 20 bytes are the RIFF header and the fmt chunk's id and size, so the tool is left waiting
    // for the format itself.
    const pid_t tool = SpawnPipeline(StallingSource(wav, 20), {"-", output}, &source);
    // No temporary file is expected this early, so there is nothing to poll for and a fixed delay
    // gives the tool time to block on its read.
    usleep(300000);
    kill(tool, c.signal);
    EXPECT_EQ(WaitForExit(tool), c.status);
    kill(source, SIGKILL);
    waitpid(source, nullptr, 0);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EncodeToolStopTest,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, 130},
                                           StopCase{"Terminate", SIGTERM, 143},
                                           StopCase{"HangUp", SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EncodeToolTest, InterruptFinishesAPlayableFile) {
    const std::string output = PathOf("out.wma");
    pid_t source = -1;
    const pid_t tool =
        SpawnPipeline(SineGenerator(3600), {"--quiet", "--bitrate", "32000", "-", output}, &source);
    // Wait until the encoder has written a good part of a second, then press Ctrl-C.
    auto written = [&] {
        // Counts as 0 until a temporary file exists, so the loop below can poll from the moment
        // the tool is started.
        const std::vector<std::string> temporary = Leftovers();
        return temporary.empty() ? uintmax_t(0) : fs::file_size(directory / temporary[0]);
    };
    // At 32000 b/s a second takes 4000 bytes, so 40000 bytes are roughly ten seconds of audio. The
    // input lasts an hour, so it does not run out first.
    for (int i = 0; i < 200 && written() <= 40000; ++i) {
        usleep(50000);
    }
    kill(tool, SIGINT);
    EXPECT_EQ(WaitForExit(tool), 130);
    kill(source, SIGTERM);
    waitpid(source, nullptr, 0);
    const judge::StreamInfo info = judge::Probe(output);
    EXPECT_EQ(info.codec, "wmav2");
    EXPECT_GT(judge::Decode(output).size(), 22050u);
}

TEST_F(EncodeToolTest, AKilledRunLeavesOnlyARecognisableTemporaryFile) {
    const std::string wav = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    pid_t source = -1;
    const pid_t tool = SpawnPipeline(StallingSource(wav, 44 + 44100), {"-", output}, &source);
    for (int i = 0; i < 200 && Leftovers().empty(); ++i) {
        usleep(50000);
    }
    // SIGKILL cannot be caught, so the tool gets no chance to finish or remove its temporary file.
    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
    kill(source, SIGKILL);
    waitpid(source, nullptr, 0);
    EXPECT_FALSE(fs::exists(output));
    const std::vector<std::string> left = Leftovers();
    ASSERT_EQ(left.size(), 1u);
    // "out.wma.XXXXXX.scrivane-partial", as the README names it.
    EXPECT_EQ(left[0].size(), std::string("out.wma.XXXXXX.scrivane-partial").size()) << left[0];
    // Searching backwards from position 0 can match only there, which makes this a test of the
    // prefix. The six characters after it vary, so they are covered by the length alone.
    EXPECT_EQ(left[0].rfind("out.wma.", 0), 0u) << left[0];
}

// Standard output whose reader stopped reading: a stop signal still ends the run within a second, with the
// stop's status and the cause said, instead of waiting for the reader.
TEST_F(EncodeToolTest, AStopIsNotHeldUpByAStandardOutputThatIsNotRead) {
    // A Linux pipe holds 64 KiB by default, which a minute of audio would fit only below about
    // 8700 b/s, so the tool is sure to block.
    const std::string wav = WriteWav("in.wav", WavFormat{44100, 2, 16, 60.0});
    const std::string pidFile = PathOf("pid"), statusFile = PathOf("status"), errors = PathOf("errors");
    const std::string readerFile = PathOf("reader");
    // The tool is the shell's child, not the test's, so its pid and exit status travel through
    // files. A shell without job control starts background commands with SIGINT ignored, so status
    // 130 also depends on the tool installing its own handler.
    const std::string tool = judge::Quote(ToolPath()) + " " + judge::Quote(wav) + " - 2>" +
                             judge::Quote(errors) + " & echo $! > " + judge::Quote(pidFile) +
                             "; wait $!; echo $? > " + judge::Quote(statusFile);
    // exec keeps the process id, so the number written is that of the sleep, which holds the
    // pipe's read end open without reading.
    const std::string reader = "echo $$ > " + judge::Quote(readerFile) + "; exec sleep 60";
    ASSERT_EQ(std::system(("(sh -c " + judge::Quote(tool) + " | sh -c " + judge::Quote(reader) +
                           ") >/dev/null 2>&1 &")
                              .c_str()),
              0);
    // Gives -1 while the file is missing or still empty, as it briefly is between the shell
    // creating and filling it. Status 0 is a real answer, so the status loop tests for a negative
    // number.
    auto readNumber = [](const std::string& path) {
        std::ifstream in(path);
        long number = -1;
        in >> number;
        return number;
    };
    for (int i = 0; i < 200 && (readNumber(pidFile) <= 0 || readNumber(readerFile) <= 0); ++i) {
        usleep(20000);
    }
    const long toolPid = readNumber(pidFile), readerPid = readNumber(readerFile);
    // These must stop the test: kill with pid -1 would signal every process the user may signal.
    ASSERT_GT(toolPid, 0);
    ASSERT_GT(readerPid, 0);
    sleep(2); // the pipe fills and the tool waits on it
    const auto stop = std::chrono::steady_clock::now();
    kill(pid_t(toolPid), SIGINT);
    // Polls for up to 5 seconds, well past the 1.5 allowed, so a late stop is measured and
    // reported.
    for (int i = 0; i < 250 && readNumber(statusFile) < 0; ++i) {
        usleep(20000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
    // Only after the timing, since losing its reader would free the blocked tool.
    kill(pid_t(readerPid), SIGKILL);
    kill(pid_t(toolPid), SIGKILL);
    EXPECT_EQ(readNumber(statusFile), 130);
    EXPECT_LT(seconds, 1.5);
    EXPECT_NE(ReadBytes(errors).find("standard output stopped taking the stream"), std::string::npos)
        << ReadBytes(errors);
}

} // namespace
} // namespace encode_test
