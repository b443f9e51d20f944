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
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/PcmFormat.h"
#include "tests/support/WaveFile.h"
#include "tests/tools/scrivane-encode/FfmpegJudge.h"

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

// The WAV file's bytes and the same audio as floats (what a perfect decoder would return).
std::string MakeWav(const WavFormat& format, std::vector<float>* reference = nullptr) {
    const long long frames = llround(format.seconds * format.rate);
    const int bytesPerSample = format.bits / 8;
    const uint32_t dataBytes = uint32_t(frames * format.channels * bytesPerSample);
    std::string out = PcmWaveHeader(PcmFormat(WORD(format.channels), WORD(format.bits), DWORD(format.rate)),
                                    format.unknownSizes ? kUnknownWaveSize : dataBytes);
    if (reference) {
        reference->clear();
    }
    for (long long i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            const double value = Tone(c, i, format.rate);
            if (format.bits == 8) {
                const int v = int(lround(value * 127)) + 128;
                PutLittleEndian(out, uint32_t(v), 1);
            } else {
                const double scale = double((1LL << (format.bits - 1)) - 1);
                PutLittleEndian(out, uint32_t(int32_t(llround(value * scale))), bytesPerSample);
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

    // Runs the tool with the arguments (shell words); `pipeFrom` is a file fed through a real pipe.
    ToolRun Run(const std::string& arguments, const std::string& tool = "",
                const std::string& pipeFrom = "") const {
        const std::string errors = PathOf("stderr.txt");
        const std::string program = tool.empty() ? ToolPath() : tool;
        const std::string feed = pipeFrom.empty() ? "" : "cat " + judge::Quote(pipeFrom) + " | ";
        ToolRun run;
        run.output = judge::Capture(
            feed + judge::Quote(program) + " " + arguments + " 2>" + judge::Quote(errors), &run.status);
        std::ifstream in(errors);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }

    static std::string ToolPath() { return (BinaryDirectory() / "scrivane-encode").string(); }

    // The bytes of a two-second 440 Hz WAV file that FFmpeg writes with these output options.
    std::string FfmpegWav(const std::string& options) const {
        const std::string path = PathOf("ffmpeg.wav");
        int status = -1;
        judge::Capture("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 " +
                           options + " " + judge::Quote(path),
                       &status);
        EXPECT_EQ(status, 0) << options;
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        fs::remove(path);
        return bytes;
    }

    // Temporary files of the tool left in the test's directory.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".scrivane-partial") != std::string::npos) {
                found.push_back(name);
            }
        }
        return found;
    }

    fs::path directory;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutAt(std::string& bytes, size_t offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[offset + size_t(i)] = char(value >> (8 * i));
    }
}

// Where the data chunk's header starts.
size_t DataChunk(const std::string& wav) {
    const size_t at = wav.find("data", 12);
    EXPECT_NE(at, std::string::npos);
    return at;
}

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
    EXPECT_TRUE(Leftovers().empty());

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

// Bad and odd inputs: how each ends, what it says, and what is left at the output.
struct InputCase {
    const char* name;
    const char* ffmpeg;  // FFmpeg's output options for the two-second input
    const char* edit;    // what is done to its bytes (see EditInput)
    const char* options; // of the tool
    bool throughPipe;    // the input comes on standard input through a pipe
    int status;
    const char* phrase; // part of standard error; "" when anything goes
    double keptSeconds; // the decoded length of the kept output; -1: no output may exist
    int keptChannels;
};

constexpr const char* kStereo16 = "-ac 2 -c:a pcm_s16le";

class EncodeToolInputTest : public EncodeToolTest, public ::testing::WithParamInterface<InputCase> {
protected:
    std::string EditInput(std::string wav, const std::string& edit) const {
        const size_t data = DataChunk(wav);
        if (edit == "cut after 1 s") {
            return wav.substr(0, data + 8 + 44100 * 4); // the header still declares 2 s
        }
        if (edit == "zero data size") {
            PutAt(wav, data + 4, 0, 4);
        } else if (edit == "RIFF size one byte too large") {
            PutAt(wav, 4, uint32_t(wav.size() - 8 + 1), 4);
        } else if (edit == "rate 4000000000 Hz") {
            PutAt(wav, 24, 4000000000u, 4);
            PutAt(wav, 28, 4000000000u * 4, 4); // the byte rate, wrapped as a 32-bit writer wraps it
        } else if (edit == "24 valid bits in 16") {
            PutAt(wav, 38, 24, 2);
        } else if (edit == "header cut inside fmt") {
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
        std::ofstream(input, std::ios::binary) << EditInput(FfmpegWav(c.ffmpeg), c.edit);
    }
    const std::string output = PathOf("out.wma");
    const std::string source = c.throughPipe ? "-" : judge::Quote(input);
    const ToolRun run = Run(std::string(c.options) + " " + source + " " + judge::Quote(output), "",
                            c.throughPipe ? input : "");
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.phrase), std::string::npos) << run.errors;
    if (c.status != 0) {
        EXPECT_EQ(run.errors.find("scrivane-encode: "), 0u) << "sentences named after the tool";
    }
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
    const double seconds = double(decoded.size()) / c.keptChannels / 44100;
    EXPECT_GE(seconds, c.keptSeconds - 0.01) << "decoded length";
    EXPECT_LE(seconds, c.keptSeconds + kCodecFrames / 44100) << "decoded length";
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
        InputCase{"NotAWavFile", kStereo16, "text", "", false, 4, "not a WAV file", -1, 0},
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

// Output targets: what the tool does with what is already at the output path.
struct TargetCase {
    const char* name;
    const char* options;
    int status;
    const char* phrase;           // part of standard error; "" when anything goes
    const char* leaves;           // what is at the output path afterwards (see CheckLeft)
    const char* answer = nullptr; // typed on a terminal (util-linux's script gives the tool one)
};

constexpr const char* kOldBytes = "a file the user had before";

class EncodeToolTargetTest : public EncodeToolTest, public ::testing::WithParamInterface<TargetCase> {
protected:
    // Makes what the case finds at the output; returns the output argument (a shell word).
    std::string Prepare(const std::string& name, const std::string& input) {
        const std::string output = PathOf("out.wma");
        if (name.rfind("ExistingFile", 0) == 0) {
            std::ofstream(output) << kOldBytes;
            fs::permissions(output, fs::perms(0640));
        } else if (name == "CharacterDeviceNode") {
            // The null device's numbers, in the scratch directory: nothing real is at stake.
            if (mknod(output.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                return "";
            }
        } else if (name == "Fifo") {
            EXPECT_EQ(mkfifo(output.c_str(), 0666), 0);
        } else if (name == "EmptyDirectory") {
            fs::create_directory(output);
        } else if (name == "SymlinkToAFile") {
            std::ofstream(PathOf("target.wma")) << kOldBytes;
            fs::create_symlink("target.wma", output);
        } else if (name == "SymlinkToNothing") {
            fs::create_symlink("missing.wma", output);
        } else if (name == "SameAsInputSpelledOtherwise") {
            fs::create_directory(PathOf("sub"));
            return judge::Quote(PathOf("sub/../in.wav"));
        } else if (name == "SameAsInputThroughAHardLink") {
            fs::create_hard_link(input, output);
        } else if (name == "SameAsInputOnStandardInput") {
            return judge::Quote(input) + " < " + judge::Quote(input);
        } else if (name == "InsideAPlainFile") {
            std::ofstream(PathOf("plain-file")) << "x";
            return judge::Quote(PathOf("plain-file") + "/out.wma");
        }
        return judge::Quote(output);
    }

    void CheckLeft(const std::string& leaves, const std::string& input, const std::string& inputBytes) {
        const std::string output = PathOf("out.wma");
        struct stat info = {};
        lstat(output.c_str(), &info);
        if (leaves == "a new file") {
            EXPECT_EQ(judge::Probe(output).codec, "wmav2");
        } else if (leaves == "the new file, with the old one's permissions") {
            EXPECT_EQ(judge::Probe(output).codec, "wmav2");
            EXPECT_EQ(info.st_mode & 0777, 0640u);
        } else if (leaves == "the old file") {
            EXPECT_EQ(ReadBytes(output), kOldBytes);
        } else if (leaves == "the device") {
            EXPECT_TRUE(S_ISCHR(info.st_mode));
            EXPECT_EQ(info.st_rdev, makedev(1, 3));
        } else if (leaves == "the fifo") {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else if (leaves == "the empty directory") {
            EXPECT_TRUE(fs::is_directory(output));
            EXPECT_TRUE(fs::is_empty(output));
        } else if (leaves == "the link, to the new file") {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_EQ(fs::read_symlink(output), "target.wma");
            EXPECT_EQ(judge::Probe(PathOf("target.wma")).codec, "wmav2");
        } else if (leaves == "the dangling link") {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_FALSE(fs::exists(PathOf("missing.wma")));
        } else if (leaves == "the input's second name") {
            EXPECT_EQ(ReadBytes(output), inputBytes);
        } else if (leaves == "nothing") {
            EXPECT_FALSE(fs::exists(output));
        } else {
            ADD_FAILURE() << "no check for " << leaves;
        }
        EXPECT_EQ(ReadBytes(input), inputBytes) << "the input is untouched";
    }
};

TEST_P(EncodeToolTargetTest, NeverReplacesWhatItMayNot) {
    const TargetCase& c = GetParam();
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string inputBytes = ReadBytes(input);
    const std::string output = Prepare(c.name, input);
    if (output.empty()) {
        GTEST_SKIP() << "mknod needs privileges this run does not have";
    }
    const bool ownInput = output.find(" < ") != std::string::npos;
    const std::string arguments =
        std::string(c.options) + " " + (ownInput ? "- " : judge::Quote(input) + " ") + output;
    ToolRun run;
    if (c.answer) {
        // On a terminal the question and everything after it come back on the terminal's one stream.
        run.errors =
            judge::Capture("printf '%s\\n' " + judge::Quote(c.answer) + " | script -qec " +
                               judge::Quote(judge::Quote(ToolPath()) + " " + arguments) + " /dev/null",
                           &run.status);
    } else {
        run = Run(arguments);
    }
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.phrase), std::string::npos) << run.errors;
    EXPECT_TRUE(Leftovers().empty());
    CheckLeft(c.leaves, input, inputBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolTargetTest,
    ::testing::Values(
        TargetCase{"NewFile", "", 0, "", "a new file"},
        TargetCase{"ExistingFile", "", 11, "out.wma already exists; it is kept (give -y", "the old file"},
        TargetCase{"ExistingFileWithNoOverwrite", "-n", 11, "already exists; -n keeps it", "the old file"},
        TargetCase{"ExistingFileWithOverwrite", "-y", 0, "", "the new file, with the old one's permissions"},
        TargetCase{"ExistingFileAnsweredYes", "", 0, "out.wma already exists. Overwrite? [y/N]",
                   "the new file, with the old one's permissions", "y"},
        TargetCase{"ExistingFileAnsweredNo", "", 11, "out.wma already exists. Overwrite? [y/N]",
                   "the old file", "n"},
        TargetCase{"CharacterDeviceNode", "-y", 7, "out.wma is a character device, not a regular file",
                   "the device"},
        TargetCase{"Fifo", "-y", 7, "out.wma is a FIFO (named pipe), not a regular file", "the fifo"},
        TargetCase{"EmptyDirectory", "-y", 7, "out.wma is a directory, not a regular file",
                   "the empty directory"},
        TargetCase{"SymlinkToAFile", "-y", 0, "", "the link, to the new file"},
        TargetCase{"SymlinkToNothing", "-y", 7, "out.wma is a symbolic link to a missing file",
                   "the dangling link"},
        TargetCase{"SameAsInputSpelledOtherwise", "-y", 7, "is the input file itself", "nothing"},
        TargetCase{"SameAsInputThroughAHardLink", "-y", 7, "is the input file itself",
                   "the input's second name"},
        TargetCase{"SameAsInputOnStandardInput", "-y", 7, "is the input file itself", "nothing"},
        TargetCase{"InsideAPlainFile", "", 7, "cannot create", "nothing"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST_F(EncodeToolTest, MissingRuntimeIsNamed) {
    // A copy of the tool, the filter and the platform library, without wmvcore.dll beside them.
    for (const char* name : {"scrivane-encode", "scrivane.ax", "libscrivane-platform.so"}) {
        fs::copy_file(BinaryDirectory() / name, directory / name);
    }
    const std::string input = WriteWav("in.wav", WavFormat{});
    const ToolRun run =
        Run(judge::Quote(input) + " " + judge::Quote(PathOf("out.wma")), PathOf("scrivane-encode"));
    EXPECT_EQ(run.status, 9) << run.errors;
    EXPECT_NE(run.errors.find("wmvcore.dll) cannot be loaded (module not found, code 0x8007007E)"),
              std::string::npos)
        << run.errors;
}

TEST_F(EncodeToolTest, WriteFailureIsReportedAndLeavesNoOutput) {
    // The tool and the filter beside the recording runtime, scripted to refuse the second sample (of a second
    // each).
    for (const char* name : {"scrivane-encode", "scrivane.ax", "libscrivane-platform.so"}) {
        fs::copy_file(BinaryDirectory() / name, directory / name);
    }
    fs::copy_file(BinaryDirectory() / "recording" / "wmvcore.dll", directory / "wmvcore.dll");
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    setenv("SCRIVANE_RECORDING_FAIL", "Writer.WriteSample:1", 1);
    const ToolRun run = Run(judge::Quote(input) + " " + judge::Quote(output), PathOf("scrivane-encode"));
    unsetenv("SCRIVANE_RECORDING_FAIL");
    EXPECT_EQ(run.status, 8) << run.errors;
    EXPECT_NE(run.errors.find("encoding failed while writing " + output + ": the runtime refused the audio"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Leftovers().empty());
}

// A write that the file system refuses names the system's reason; nothing is left behind.
struct FullCase {
    const char* name;
    const char* setup; // a shell prefix that runs the tool with less room; {} is the scratch directory
    const char* cause;
};

// Runs the tool ($1), then lists what it left in the directory ($0), which a private mount hides afterwards.
#define LIST_AFTER "eval \"$1\"; status=$?; ls -A \"$0\" | sed \"s/^/left: /\"; exit $status"

class EncodeToolFullTest : public EncodeToolTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(EncodeToolFullTest, NamesTheCause) {
    const FullCase& c = GetParam();
    const std::string input = WriteWav("in.wav", WavFormat{});
    fs::create_directory(PathOf("small"));
    std::string setup = c.setup;
    setup.replace(setup.find("{}"), 2, judge::Quote(PathOf("small")));
    const std::string output = PathOf("small/out.wma");
    const std::string command =
        judge::Quote(ToolPath()) + " " + judge::Quote(input) + " " + judge::Quote(output);
    int status = -1;
    const std::string errors = judge::Capture(setup + " " + judge::Quote(command) + " 2>&1", &status);
    if (errors.find("cannot mount") != std::string::npos) {
        GTEST_SKIP() << "this machine has no user namespaces to mount a small file system in";
    }
    EXPECT_EQ(status, 8) << errors;
    EXPECT_NE(errors.find("encoding failed while writing " + output + ": " + c.cause), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("left: "), std::string::npos) << "no output and no temporary file: " << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolFullTest,
    ::testing::Values(
        // A 32 KiB tmpfs, mounted in a namespace of the test's own so the machine's mounts are untouched.
        FullCase{"DiskFull",
                 "unshare -rm sh -c 'mount -t tmpfs -o size=32k none \"$0\" 2>/dev/null || "
                 "{ echo cannot mount; exit 0; }; " LIST_AFTER "' {}",
                 "No space left on device"},
        FullCase{"FileSizeLimit", "sh -c 'ulimit -f 20; " LIST_AFTER "' {}", "File too large"}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

struct ListingCase {
    const char* arguments; // after --list-formats; IN is a 22050 Hz mono WAV file
    int status;
    const char* header;   // the first line, or part of standard error
    const char* included; // a line of the list; "" for none
    const char* excluded; // a line that must not be listed; "" for none
};

class EncodeToolListingTest : public EncodeToolTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(EncodeToolListingTest, ListsWhatTheRuntimeOffers) {
    const ListingCase& c = GetParam();
    WavFormat mono;
    mono.rate = 22050;
    mono.channels = 1;
    std::string arguments = c.arguments;
    if (arguments.find("IN") != std::string::npos) {
        arguments.replace(arguments.find("IN"), 2, judge::Quote(WriteWav("in.wav", mono)));
    }
    const ToolRun run = Run("--list-formats " + arguments);
    ASSERT_EQ(run.status, c.status) << run.errors;
    if (c.status != 0) {
        EXPECT_NE(run.errors.find(c.header), std::string::npos) << run.errors;
        return;
    }
    EXPECT_EQ(run.output.rfind(c.header, 0), 0u) << run.output;
    if (*c.included) {
        EXPECT_NE(run.output.find(std::string("\n") + c.included + "\n"), std::string::npos) << run.output;
    }
    if (*c.excluded) {
        EXPECT_EQ(run.output.find(c.excluded), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolListingTest,
    ::testing::Values(
        ListingCase{"", 0, "Formats the Windows Media runtime in use offers:",
                    "WMA 44100 Hz stereo 16-bit 128000 b/s", ""},
        ListingCase{"", 0, "Formats the Windows Media runtime in use offers:",
                    "WMA 44100 Hz stereo 16-bit quality 90 (VBR)", ""},
        ListingCase{"--codec wma --rate 22050 --channels 1", 0,
                    "Formats the Windows Media runtime in use offers (WMA, 22050 Hz, mono):",
                    "WMA 22050 Hz mono 16-bit 32000 b/s", "44100 Hz"},
        ListingCase{"IN", 0, "Formats the Windows Media runtime in use offers (WMA, 22050 Hz, mono, for ", "",
                    "stereo"},
        ListingCase{"--rate 11111", 6, "offers no format (11111 Hz)", "", ""},
        ListingCase{"--codec pro", 6, "offers no format (WMA Professional)", "", ""},
        ListingCase{"IN IN", 2, "at most one input file", "", ""}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return "Case" + std::to_string(info.index); });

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

// Appends options to a sanitizer's option variable for as long as it lives.
class ExtraSanitizerOptions {
public:
    ExtraSanitizerOptions(const char* variable, const std::string& options) : variable_(variable) {
        const char* current = std::getenv(variable);
        saved_ = current ? current : "";
        setenv(variable, (saved_ + options).c_str(), 1);
    }
    ~ExtraSanitizerOptions() { setenv(variable_, saved_.c_str(), 1); }
    ExtraSanitizerOptions(const ExtraSanitizerOptions&) = delete;
    ExtraSanitizerOptions& operator=(const ExtraSanitizerOptions&) = delete;

private:
    const char* variable_;
    std::string saved_;
};

TEST_F(EncodeToolTest, AnHourOfAudioStreamsInFlatMemory) {
    // The sanitizers' own bookkeeping would count as the tool's: under AddressSanitizer freed memory waits in
    // a quarantine of up to 256 MB before it is reused, and ThreadSanitizer keeps the shadow of freed memory
    // until it flushes it. The measured runs go without the one and flush the other often.
    const ExtraSanitizerOptions address("ASAN_OPTIONS", ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    const ExtraSanitizerOptions thread("TSAN_OPTIONS", ":flush_memory_ms=200");
    int minuteStatus = -1, hourStatus = -1;
    const long minute = PeakMemoryForSeconds(PathOf("minute.wma"), 60, &minuteStatus);
    const long hour = PeakMemoryForSeconds(PathOf("hour.wma"), 3600, &hourStatus);
    ASSERT_EQ(minuteStatus, 0);
    ASSERT_EQ(hourStatus, 0);
    EXPECT_LT(hour, minute + 8 * 1024) << "peak kilobytes: a minute " << minute << ", an hour " << hour;
    EXPECT_NEAR(judge::Probe(PathOf("hour.wma")).duration, 3600, 1);
}

// Waits (up to a minute) for the tool to end; kills it outright when it does not, so the test cannot hang.
int WaitForExit(pid_t pid) {
    int raw = 0;
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return -2;
}

// A WAV header and one second of audio, then a source that stalls without closing the pipe.
std::string StallingSource(const std::string& wav, size_t bytes) {
    return "head -c " + std::to_string(bytes) + " " + judge::Quote(wav) + "; exec sleep 600";
}

struct StopCase {
    const char* name;
    int signal;
    int status;
};

class EncodeToolStopTest : public EncodeToolTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Waits until the tool's temporary file exists, then a little longer for the audio to reach it.
    bool WaitForTemporaryFile() {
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
    const pid_t tool = SpawnPipeline(StallingSource(wav, 44 + 44100 * 4), {"-", output}, &source);
    ASSERT_TRUE(WaitForTemporaryFile());
    kill(tool, c.signal);
    EXPECT_EQ(WaitForExit(tool), c.status);
    kill(source, SIGKILL);
    waitpid(source, nullptr, 0);
    EXPECT_TRUE(Leftovers().empty());
    const std::vector<float> decoded = judge::Decode(output);
    EXPECT_GE(decoded.size(), size_t(2 * 44100 * 0.9)) << "the second of audio that arrived";
    EXPECT_EQ(judge::Probe(output).codec, "wmav2");
}

TEST_P(EncodeToolStopTest, AStalledHeaderStopsWithNothingWritten) {
    const StopCase& c = GetParam();
    const std::string wav = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    pid_t source = -1;
    const pid_t tool = SpawnPipeline(StallingSource(wav, 20), {"-", output}, &source);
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
        const std::vector<std::string> temporary = Leftovers();
        return temporary.empty() ? uintmax_t(0) : fs::file_size(directory / temporary[0]);
    };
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
    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
    kill(source, SIGKILL);
    waitpid(source, nullptr, 0);
    EXPECT_FALSE(fs::exists(output));
    const std::vector<std::string> left = Leftovers();
    ASSERT_EQ(left.size(), 1u);
    // "out.wma.XXXXXX.scrivane-partial", as the README names it.
    EXPECT_EQ(left[0].size(), std::string("out.wma.XXXXXX.scrivane-partial").size()) << left[0];
    EXPECT_EQ(left[0].rfind("out.wma.", 0), 0u) << left[0];
}

// Two runs into one new output at once. With -y both succeed and the last to finish wins; without it the
// first file at the name is kept and the other run says so. Either way the file is whole.
struct RaceCase {
    const char* name;
    const char* options;
    const char* statuses; // the two exit statuses, sorted
};

class EncodeToolRaceTest : public EncodeToolTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(EncodeToolRaceTest, TwoRunsAtOnceEndWithOneWholeFile) {
    const RaceCase& c = GetParam();
    const std::string shortInput = WriteWav("short.wav", WavFormat{44100, 2, 16, 1.0});
    const std::string longInput = WriteWav("long.wav", WavFormat{44100, 2, 16, 3.0});
    const std::string output = judge::Quote(PathOf("out.wma"));
    const std::string tool = judge::Quote(ToolPath()) + " --quiet " + c.options + " ";
    const std::string statuses = judge::Capture(
        "( { " + tool + judge::Quote(longInput) + " " + output + " 2>/dev/null; echo $?; } & { " + tool +
        judge::Quote(shortInput) + " " + output + " 2>/dev/null; echo $?; } & wait ) | sort");
    EXPECT_EQ(statuses, c.statuses);
    const double seconds = judge::Probe(PathOf("out.wma")).duration;
    EXPECT_TRUE(std::fabs(seconds - 1.0) < 0.1 || std::fabs(seconds - 3.0) < 0.1) << seconds;
    EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeToolRaceTest,
                         ::testing::Values(RaceCase{"Overwrite", "-y", "0\n0\n"},
                                           RaceCase{"NoOverwrite", "", "0\n11\n"}),
                         [](const ::testing::TestParamInfo<RaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EncodeToolTest, BrokenStandardOutputAndErrorLeaveTheFileAndNoTemporary) {
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    // Both streams go into a pipe whose reader is gone before the tool writes its summary.
    int status = -1;
    const std::string result =
        judge::Capture("exec 3>&1; { " + judge::Quote(ToolPath()) + " " + judge::Quote(input) + " " +
                           judge::Quote(output) + "; echo $? >&3; } 2>&1 | (exec 0<&-)",
                       &status);
    EXPECT_EQ(result, "0\n");
    EXPECT_EQ(judge::Probe(output).codec, "wmav2");
    EXPECT_TRUE(Leftovers().empty());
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
    for (const char* status :
         {"    11  the output exists", "    12  the input ended early", "   129  stopped by SIGHUP",
          "   130  stopped by Ctrl-C", "   143  stopped by SIGTERM"}) {
        EXPECT_NE(run.output.find(status), std::string::npos) << status << " in\n" << run.output;
    }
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
        PutLittleEndian(body, uint32_t(field.second.size() + 1), 4);
        body += field.second + '\0' + (field.second.size() % 2 ? "" : std::string(1, '\0'));
    }
    std::string chunk = "LIST";
    PutLittleEndian(chunk, uint32_t(body.size()), 4);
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

    run = Run("-y --no-copy-tags --album First " + judge::Quote(input) + " " + judge::Quote(output));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ProbeTags(output).find("The Band"), std::string::npos) << ProbeTags(output);
}

} // namespace
