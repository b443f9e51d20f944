// scrivane-encode end to end: generated WAV files through the tool, the files it writes judged by FFmpeg
// (stream parameters, duration, lag, length, level, frequency, SNR), and every failure's sentence and status.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/encode/Judge.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path BinaryDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

struct WavFormat {
    int rate = 44100;
    int channels = 2;
    int bits = 16;
    double seconds = 2.0;
    bool unknownSizes = false; // as a writer that cannot seek back leaves them
};

// Channel c carries a tone of 440 + 220 c Hz at -10 dBFS.
double Tone(int channel, long long frame, int rate) {
    return 0.3162 * std::sin(2 * M_PI * (440.0 + 220.0 * channel) * double(frame) / rate);
}

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(char(value >> (8 * i)));
    }
}

// The WAV file's bytes and the same audio as floats (what a perfect decoder would return).
std::string MakeWav(const WavFormat& format, std::vector<float>* reference = nullptr) {
    const long long frames = llround(format.seconds * format.rate);
    const int bytesPerSample = format.bits / 8;
    const uint32_t dataBytes = uint32_t(frames * format.channels * bytesPerSample);
    std::string out = "RIFF";
    Put(out, format.unknownSizes ? 0xFFFFFFFFu : 36 + dataBytes, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, uint32_t(format.channels), 2);
    Put(out, uint32_t(format.rate), 4);
    Put(out, uint32_t(format.rate * format.channels * bytesPerSample), 4);
    Put(out, uint32_t(format.channels * bytesPerSample), 2);
    Put(out, uint32_t(format.bits), 2);
    out += "data";
    Put(out, format.unknownSizes ? 0xFFFFFFFFu : dataBytes, 4);
    if (reference) {
        reference->clear();
    }
    for (long long i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            const double value = Tone(c, i, format.rate);
            if (format.bits == 8) {
                const int v = int(lround(value * 127)) + 128;
                Put(out, uint32_t(v), 1);
            } else {
                const double scale = double((1LL << (format.bits - 1)) - 1);
                Put(out, uint32_t(int32_t(llround(value * scale))), bytesPerSample);
            }
            if (reference) {
                reference->push_back(float(value));
            }
        }
    }
    return out;
}

struct ToolRun {
    int status = -1;
    std::string errors; // what the tool wrote to standard error
    std::string output; // standard output
};

class EncodeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory =
            fs::temp_directory_path() / ("scrivane-encode-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string PathOf(const std::string& name) const { return (directory / name).string(); }

    std::string WriteWav(const std::string& name, const WavFormat& format,
                         std::vector<float>* reference = nullptr) {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << MakeWav(format, reference);
        return path;
    }

    ToolRun Run(const std::string& arguments, const std::string& tool = "") const {
        const std::string errors = PathOf("stderr.txt");
        const std::string program = tool.empty() ? (BinaryDirectory() / "scrivane-encode").string() : tool;
        ToolRun run;
        run.output = judge::Capture(judge::Quote(program) + " " + arguments + " 2>" + judge::Quote(errors),
                                    &run.status);
        std::ifstream in(errors);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

    fs::path directory;
};

struct SuccessCase {
    const char* name;
    WavFormat input;
    const char* options;
    int rate, channels; // expected stream
    bool sameSignal;    // decoded audio comparable sample for sample with the input
    double minimumSnr;  // dB, when sameSignal
    double levelDb;     // RMS of the first decoded channel; NAN where a downmix decides it
};

// The codec works in frames of 2048 samples: the decoded audio may end with up to two frames of padding
// and delay beyond the input, never with less than the input.
constexpr double kCodecFrames = 2 * 2048;
// The filter's own resampler keeps its last few frames of history when the stream ends.
constexpr double kResamplerHistory = 8;

class EncodeToolSuccessTest : public EncodeToolTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(EncodeToolSuccessTest, WritesAFileThatDecodesToTheInput) {
    const SuccessCase& c = GetParam();
    std::vector<float> reference;
    const std::string input = WriteWav("in.wav", c.input, &reference);
    const std::string output = PathOf("out.wma");
    const ToolRun run = Run(std::string(c.options) + " " + judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("Wrote " + output), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(output + ".partial"));

    const judge::StreamInfo info = judge::Probe(output);
    EXPECT_EQ(info.streams, 1);
    EXPECT_EQ(info.codec, "wmav2");
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_NEAR(info.duration, c.input.seconds, 0.1);

    const std::vector<float> decoded = judge::Decode(output);
    const double decodedSeconds = double(decoded.size()) / c.channels / c.rate;
    EXPECT_GE(decodedSeconds, c.input.seconds - kResamplerHistory / c.rate) << "decoded length";
    EXPECT_LE(decodedSeconds, c.input.seconds + kCodecFrames / c.rate) << "decoded length";
    // The first channel's tone survives any conversion at its frequency.
    EXPECT_NEAR(judge::DominantFrequency(decoded, c.channels, c.rate, 300, 600), 440, 1);
    const double level = judge::LevelDb(decoded, c.channels, 0);
    if (std::isnan(c.levelDb)) {
        EXPECT_GT(level, -30.0);
    } else {
        EXPECT_NEAR(level, c.levelDb, 1.0);
    }
    if (c.sameSignal) {
        EXPECT_EQ(judge::BestLag(reference, decoded, c.channels, 2048), 0);
        EXPECT_GE(decoded.size(), reference.size()) << "every input frame";
        EXPECT_GT(judge::SnrDb(reference, decoded, c.channels, 0), c.minimumSnr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EncodeToolSuccessTest,
    // A -10 dBFS sine has an RMS of -13 dB; mixing two tones to mono halves each.
    ::testing::Values(
        SuccessCase{"Cbr128kStereo44100", {44100, 2, 16, 2.0}, "--bitrate 128000", 44100, 2, true, 25, -13},
        SuccessCase{"QualityBased", {44100, 2, 16, 2.0}, "--quality 90", 44100, 2, true, 25, -13},
        SuccessCase{"ThreeThreads", {44100, 2, 16, 2.0}, "--threads 3", 44100, 2, true, 25, -13},
        SuccessCase{"Mono22050", {22050, 1, 16, 2.0}, "--bitrate 32000", 22050, 1, true, 18, -13},
        SuccessCase{"OwnConversionStereo44100ToMono22050",
                    {44100, 2, 16, 2.0},
                    "--own-conversion --channels 1 --rate 22050 --bitrate 32000",
                    22050,
                    1,
                    false,
                    0,
                    -16},
        SuccessCase{"WriterConversion48000To44100And24To16Bits",
                    {48000, 2, 24, 2.0},
                    "--rate 44100 --bits 16",
                    44100,
                    2,
                    false,
                    0,
                    -13},
        SuccessCase{"Surround51IntoStereo", {44100, 6, 16, 2.0}, "--channels 2", 44100, 2, false, 0, NAN}),
    [](const ::testing::TestParamInfo<SuccessCase>& info) { return std::string(info.param.name); });

TEST_F(EncodeToolTest, ReadsStandardInputWithUnknownSizes) {
    WavFormat format;
    format.unknownSizes = true;
    std::vector<float> reference;
    const std::string input = WriteWav("in.wav", format, &reference);
    const std::string output = PathOf("out.wma");
    const ToolRun run = Run("- " + judge::Quote(output) + " < " + judge::Quote(input));
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<float> decoded = judge::Decode(output);
    EXPECT_GE(decoded.size(), reference.size());
    EXPECT_LE(decoded.size(), reference.size() + size_t(2 * kCodecFrames));
    EXPECT_EQ(judge::BestLag(reference, decoded, 2, 2048), 0);
}

struct FailureCase {
    const char* name;
    int status;
    const char* phrase;
};

class EncodeToolFailureTest : public EncodeToolTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // The file of each case, or the arguments that make it fail.
    std::string Arguments(const std::string& name, std::string* output) {
        *output = PathOf("out.wma");
        std::string good = MakeWav(WavFormat{});
        auto file = [&](const std::string& bytes) {
            const std::string path = PathOf("in.wav");
            std::ofstream(path, std::ios::binary) << bytes;
            return judge::Quote(path) + " " + judge::Quote(*output);
        };
        if (name == "TruncatedHeader") {
            return file(good.substr(0, 30));
        }
        if (name == "ChunkSizesPastTheEnd") {
            return file(good.substr(0, good.size() / 2));
        }
        if (name == "ZeroChannels") {
            good[22] = 0;
            return file(good);
        }
        if (name == "FourBitSamples") {
            good[34] = 4;
            return file(good);
        }
        if (name == "NotAWavFile") {
            return file("this is text, not audio");
        }
        if (name == "MissingInput") {
            return judge::Quote(PathOf("absent.wav")) + " " + judge::Quote(*output);
        }
        if (name == "UnwritableDirectory") {
            std::ofstream(PathOf("plain-file")) << "x";
            *output = PathOf("plain-file") + "/out.wma";
            return file(good);
        }
        if (name == "NoCodecFormat") {
            return "--rate 11111 " + file(good);
        }
        if (name == "BadOption") {
            return "--bitrate fast " + file(good);
        }
        if (name == "NoThreads") {
            return "--threads 0 " + file(good);
        }
        return "";
    }
};

TEST_P(EncodeToolFailureTest, SaysWhyAndLeavesNoOutput) {
    const FailureCase& c = GetParam();
    std::string output;
    const ToolRun run = Run(Arguments(c.name, &output));
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.phrase), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("scrivane-encode: "), 0u) << "one sentence, named after the tool";
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolFailureTest,
    ::testing::Values(
        FailureCase{"TruncatedHeader", 4, "declares"}, FailureCase{"ChunkSizesPastTheEnd", 4, "declares"},
        FailureCase{"ZeroChannels", 5, "0 channels"}, FailureCase{"FourBitSamples", 5, "4-bit"},
        FailureCase{"NotAWavFile", 4, "not a WAV file"}, FailureCase{"MissingInput", 3, "cannot open"},
        FailureCase{"UnwritableDirectory", 7, "cannot create"}, FailureCase{"NoCodecFormat", 6, "nearest"},
        FailureCase{"BadOption", 2, "--bitrate"}, FailureCase{"NoThreads", 2, "thread count"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(EncodeToolTest, MissingRuntimeIsNamed) {
    // A copy of the tool, the filter and the platform library, without wmvcore.dll beside them.
    for (const char* name : {"scrivane-encode", "scrivane.ax", "libscrivane-platform.so"}) {
        fs::copy_file(BinaryDirectory() / name, directory / name);
    }
    const std::string input = WriteWav("in.wav", WavFormat{});
    const ToolRun run =
        Run(judge::Quote(input) + " " + judge::Quote(PathOf("out.wma")), PathOf("scrivane-encode"));
    EXPECT_EQ(run.status, 9) << run.errors;
    EXPECT_NE(run.errors.find("wmvcore.dll"), std::string::npos) << run.errors;
}

TEST_F(EncodeToolTest, WriteFailureIsReportedAndLeavesNoOutput) {
    // The tool and the filter beside the recording runtime, scripted to refuse the fourth sample.
    for (const char* name : {"scrivane-encode", "scrivane.ax", "libscrivane-platform.so"}) {
        fs::copy_file(BinaryDirectory() / name, directory / name);
    }
    fs::copy_file(BinaryDirectory() / "recording" / "wmvcore.dll", directory / "wmvcore.dll");
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    setenv("SCRIVANE_RECORDING_FAIL", "Writer.WriteSample:3", 1);
    const ToolRun run = Run(judge::Quote(input) + " " + judge::Quote(output), PathOf("scrivane-encode"));
    unsetenv("SCRIVANE_RECORDING_FAIL");
    EXPECT_EQ(run.status, 8) << run.errors;
    EXPECT_NE(run.errors.find("encoding failed while writing"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output + ".partial"));
}

TEST_F(EncodeToolTest, ListsTheRuntimesFormats) {
    const ToolRun run = Run("--list-formats");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("WMA 44100 Hz stereo 16-bit 128"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(VBR)"), std::string::npos) << run.output;
}

// Spawns `ffmpeg | scrivane-encode - OUTPUT`; returns the tool's pid and, through `source`, ffmpeg's.
pid_t SpawnPipeline(const std::string& generator, const std::vector<std::string>& toolArguments,
                    pid_t* source) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    auto spawn = [&](std::vector<std::string> words, int in, int out) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0) {
            posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        }
        if (out >= 0) {
            posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        }
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    *source = spawn({"sh", "-c", generator}, -1, pipeEnds[1]);
    std::vector<std::string> tool = {(BinaryDirectory() / "scrivane-encode").string()};
    tool.insert(tool.end(), toolArguments.begin(), toolArguments.end());
    const pid_t pid = spawn(tool, pipeEnds[0], -1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return pid;
}

std::string SineGenerator(int seconds) {
    return "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" +
           std::to_string(seconds) + " -ac 1 -f wav -";
}

// Peak memory of the tool alone (kilobytes) for an input of the given length, streamed through a pipe.
long PeakMemoryForSeconds(const std::string& output, int seconds, int* status) {
    pid_t source = -1;
    const pid_t tool =
        SpawnPipeline(SineGenerator(seconds), {"--quiet", "--bitrate", "32000", "-", output}, &source);
    int raw = 0;
    struct rusage usage = {};
    wait4(tool, &raw, 0, &usage);
    waitpid(source, nullptr, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return usage.ru_maxrss;
}

TEST_F(EncodeToolTest, AnHourOfAudioStreamsInFlatMemory) {
    // Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB before it is reused, which
    // would count as the tool's own; the measured runs go without it.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string saved = sanitizerOptions ? sanitizerOptions : "";
    setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
    int minuteStatus = -1, hourStatus = -1;
    const long minute = PeakMemoryForSeconds(PathOf("minute.wma"), 60, &minuteStatus);
    const long hour = PeakMemoryForSeconds(PathOf("hour.wma"), 3600, &hourStatus);
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
    ASSERT_EQ(minuteStatus, 0);
    ASSERT_EQ(hourStatus, 0);
    EXPECT_LT(hour, minute + 8 * 1024) << "peak kilobytes: a minute " << minute << ", an hour " << hour;
    EXPECT_NEAR(judge::Probe(PathOf("hour.wma")).duration, 3600, 1);
}

TEST_F(EncodeToolTest, InterruptFinishesAPlayableFile) {
    const std::string output = PathOf("out.wma");
    pid_t source = -1;
    const pid_t tool =
        SpawnPipeline(SineGenerator(3600), {"--quiet", "--bitrate", "32000", "-", output}, &source);
    // Wait until the encoder has written a good part of a second, then press Ctrl-C.
    for (int i = 0;
         i < 200 && !(fs::exists(output + ".partial") && fs::file_size(output + ".partial") > 40000); ++i) {
        usleep(50000);
    }
    kill(tool, SIGINT);
    int raw = 0;
    waitpid(tool, &raw, 0);
    kill(source, SIGTERM);
    waitpid(source, nullptr, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    const judge::StreamInfo info = judge::Probe(output);
    EXPECT_EQ(info.codec, "wmav2");
    EXPECT_GT(judge::Decode(output).size(), 22050u);
}

struct DefaultCase {
    const char* name;
    WavFormat input;
    const char* options;
    int rate, channels; // expected stream
    const char* note;   // a phrase of the one note on standard error, or "" for none
};

class EncodeToolDefaultTest : public EncodeToolTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(EncodeToolDefaultTest, EncodesAtAnOfferedFormat) {
    const DefaultCase& c = GetParam();
    const std::string input = WriteWav("in.wav", c.input);
    const std::string output = PathOf("out.wma");
    const ToolRun run = Run(std::string(c.options) + " " + judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    const judge::StreamInfo info = judge::Probe(output);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_NEAR(info.duration, c.input.seconds, 0.1);
    if (*c.note) {
        EXPECT_NE(run.errors.find(c.note), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    } else {
        EXPECT_EQ(run.errors, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EncodeToolDefaultTest,
    ::testing::Values(DefaultCase{"Mono16000WithoutBitRate", {16000, 1, 16, 1.0}, "", 16000, 1, ""},
                      DefaultCase{"BitRateNotOffered",
                                  {16000, 1, 16, 1.0},
                                  "--bitrate 100k",
                                  16000,
                                  1,
                                  "100000 b/s is not offered for 16000 Hz mono; using 48000 b/s"},
                      DefaultCase{"RateAboveTheHighestOffered",
                                  {96000, 2, 16, 1.0},
                                  "",
                                  48000,
                                  2,
                                  "96000 Hz is above the highest rate offered (48000 Hz)"}),
    [](const ::testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

TEST_F(EncodeToolTest, HelpShowsExamplesAndExitStatuses) {
    const ToolRun run = Run("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("examples:\n  scrivane-encode "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("   130  stopped by Ctrl-C"), std::string::npos) << run.output;
}

TEST_F(EncodeToolTest, StandardOutputCarriesAStreamThatFfmpegDecodesFromAPipe) {
    std::vector<float> reference;
    const std::string input = WriteWav("in.wav", WavFormat{}, &reference);
    const std::string stream = PathOf("stream.asf");
    // Not quiet: the summary must stay off standard output, which is the file.
    const ToolRun run = Run(judge::Quote(input) + " - > " + judge::Quote(stream));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("Wrote standard output"), std::string::npos) << run.errors;
    std::ifstream in(stream, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string asfHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    EXPECT_EQ(bytes.substr(0, 16), asfHeaderGuid);

    const std::vector<float> decoded = judge::DecodeFromPipe("cat " + judge::Quote(stream));
    EXPECT_GE(decoded.size(), reference.size()) << "every input frame";
    EXPECT_LE(decoded.size(), reference.size() + size_t(2 * 2 * kCodecFrames));
    EXPECT_EQ(judge::BestLag(reference, decoded, 2, 2048), 0);
    EXPECT_GT(judge::SnrDb(reference, decoded, 2, 0), 25);

    const ToolRun full = Run(judge::Quote(input) + " - > /dev/full");
    EXPECT_EQ(full.status, 8) << full.errors;
    EXPECT_NE(full.errors.find("standard output refused the stream"), std::string::npos) << full.errors;
}

// The summary lines of a batch run, the file system after it, and its exit status.
TEST_F(EncodeToolTest, BatchEncodesEachInputSkipsWhatExistsAndExitsWithTheWorstStatus) {
    fs::create_directories(directory / "sub");
    const std::string first = WriteWav("first.wav", WavFormat{44100, 2, 16, 1.0});
    const std::string second = WriteWav("sub/second.wav", WavFormat{16000, 1, 16, 1.0});
    const std::string notWav = PathOf("notes.wav");
    std::ofstream(notWav) << "not audio";
    const std::string missing = PathOf("missing.wav");
    const std::string out = PathOf("album");
    const std::string inputs = judge::Quote(first) + " " + judge::Quote(second) + " " + judge::Quote(notWav) +
                               " " + judge::Quote(missing);

    ToolRun run = Run("-o " + judge::Quote(out) + " -j 2 " + inputs);
    EXPECT_EQ(run.status, 4) << "not a WAV file (4) is worse than a missing one (3): " << run.errors;
    EXPECT_NE(run.output.find("Wrote " + out + "/first.wma"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wrote " + out + "/second.wma"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("notes.wav: the input is not a WAV file"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("cannot open " + missing), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("4 files: 2 written, 0 skipped, 2 failed"), std::string::npos) << run.errors;
    EXPECT_EQ(judge::Probe(out + "/first.wma").channels, 2);
    EXPECT_EQ(judge::Probe(out + "/second.wma").sampleRate, 16000);
    EXPECT_FALSE(fs::exists(out + "/notes.wma"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << "no side files";

    // A rerun does only what is missing: the existing outputs are kept as they are.
    std::ofstream(out + "/first.wma", std::ios::binary | std::ios::trunc) << "kept";
    run = Run("-o " + judge::Quote(out) + " " + judge::Quote(first) + " " + judge::Quote(second));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("2 files: 0 written, 2 skipped, 0 failed"), std::string::npos) << run.output;
    EXPECT_EQ(fs::file_size(out + "/first.wma"), 4u);

    run = Run("-y -o " + judge::Quote(out) + " " + judge::Quote(first));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(judge::Probe(out + "/first.wma").codec, "wmav2") << "-y replaces it";

    // Two inputs of one name would share an output: refused before anything is written.
    const std::string twin = WriteWav("second.wav", WavFormat{16000, 1, 16, 0.5});
    run = Run("-o " + judge::Quote(PathOf("twins")) + " " + judge::Quote(second) + " " + judge::Quote(twin));
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("would both be written to"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(PathOf("twins/second.wma")));
}

std::string InfoChunk(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body = "INFO";
    for (const auto& field : fields) {
        body += field.first;
        Put(body, uint32_t(field.second.size() + 1), 4);
        body += field.second + '\0' + (field.second.size() % 2 ? "" : std::string(1, '\0'));
    }
    std::string chunk = "LIST";
    Put(chunk, uint32_t(body.size()), 4);
    return chunk + body;
}

// The format's tags as ffprobe reads them: "title=...\n" lines.
std::string ProbeTags(const std::string& file) {
    const std::string text = judge::Capture(
        "ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 " + judge::Quote(file));
    std::string tags;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("TAG:", 0) == 0) {
            tags += line.substr(4) + "\n";
        }
    }
    return tags;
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
    const std::string tags = ProbeTags(output);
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

    run = Run("--no-copy-tags --album First " + judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ProbeTags(output).find("The Band"), std::string::npos) << ProbeTags(output);
}

} // namespace
