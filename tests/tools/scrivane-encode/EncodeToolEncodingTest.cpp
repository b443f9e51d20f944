// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-encode end to end: generated WAV files through the tool, the files it writes judged by FFmpeg
// (stream parameters, duration, lag, length, level, frequency, SNR), from files, pipes and to standard output.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <cmath>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>

namespace encode_test {
namespace {

struct SuccessCase {
    const char* name;
    WavFormat input;
    const char* options;
    int rate, channels; // expected stream
    bool sameSignal;    // decoded audio comparable sample for sample with the input
    double minimumSnr;  // dB, when sameSignal
    double levelDb;     // RMS of the first decoded channel; NAN where a downmix decides it
};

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
        const judge::Planar in = judge::Deinterleave(reference, c.channels);
        const judge::Planar out = judge::Deinterleave(decoded, c.channels);
        EXPECT_EQ(judge::FindLag(in, out, 2048, judge::LagSearch::WholeSignal), 0);
        EXPECT_GE(decoded.size(), reference.size()) << "every input frame";
        EXPECT_GT(judge::Snr(in, out), c.minimumSnr);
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
    EXPECT_EQ(judge::FindLag(judge::Deinterleave(reference, 2), judge::Deinterleave(decoded, 2), 2048,
                             judge::LagSearch::WholeSignal),
              0);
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

// Standard output as a pipe carries a stream (sizes unknown, nothing patched afterwards); redirected to a
// regular file it gets the header a named output gets, its duration included.
TEST_F(EncodeToolTest, StandardOutputCarriesAStreamThatFfmpegDecodesFromAPipe) {
    std::vector<float> reference;
    const std::string input = WriteWav("in.wav", WavFormat{}, &reference);
    const std::string redirected = PathOf("redirected.wma");
    // Not quiet: the summary must stay off standard output, which is the file.
    const ToolRun toFile = Run(judge::Quote(input) + " - > " + judge::Quote(redirected));
    const ToolRun toPipe = Run(judge::Quote(input) + " -");
    const std::string piped = PathOf("piped.asf");
    std::ofstream(piped, std::ios::binary) << toPipe.output;
    const std::string asfHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    for (const auto& [run, file] : {std::pair{&toFile, redirected}, std::pair{&toPipe, piped}}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(run->status, 0) << run->errors;
        EXPECT_NE(run->errors.find("Wrote standard output"), std::string::npos) << run->errors;
        EXPECT_EQ(ReadBytes(file).substr(0, 16), asfHeaderGuid);
        const std::vector<float> decoded = judge::DecodeFromPipe("cat " + judge::Quote(file));
        EXPECT_GE(decoded.size(), reference.size()) << "every input frame";
        EXPECT_LE(decoded.size(), reference.size() + size_t(2 * 2 * kCodecFrames));
        const judge::Planar in = judge::Deinterleave(reference, 2), out = judge::Deinterleave(decoded, 2);
        EXPECT_EQ(judge::FindLag(in, out, 2048, judge::LagSearch::WholeSignal), 0);
        EXPECT_GT(judge::Snr(in, out), 25);
    }
    EXPECT_NEAR(judge::Probe(redirected).duration, 2.0, 0.01) << "the header completed as for a named file";

    const ToolRun full = Run(judge::Quote(input) + " - > /dev/full");
    EXPECT_EQ(full.status, 8) << full.errors;
    EXPECT_NE(full.errors.find("standard output refused the stream"), std::string::npos) << full.errors;
}

// Peak memory of the tool alone (kilobytes) for an input of the given length, streamed through a pipe, on
// as many threads whatever the machine, so that runs of any length compare the same pipeline of segments.
long PeakMemoryForSeconds(const std::string& output, int seconds, int* status) {
    pid_t source = -1;
    const pid_t tool = SpawnPipeline(SineGenerator(seconds),
                                     {"--quiet", "--threads", "4", "--bitrate", "32000", "-", output}, &source);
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
    // The shorter run is long enough for the buffers' pools and the allocator to have warmed up, which takes
    // a few minutes of audio; what an hour adds to that is what grows with the input.
    int shortStatus = -1, hourStatus = -1;
    const long shorter = PeakMemoryForSeconds(PathOf("ten-minutes.wma"), 600, &shortStatus);
    const long hour = PeakMemoryForSeconds(PathOf("hour.wma"), 3600, &hourStatus);
    ASSERT_EQ(shortStatus, 0);
    ASSERT_EQ(hourStatus, 0);
    EXPECT_LT(hour, shorter + 8 * 1024) << "peak kilobytes: ten minutes " << shorter << ", an hour " << hour;
    EXPECT_NEAR(judge::Probe(PathOf("hour.wma")).duration, 3600, 1);
}

TEST_F(EncodeToolTest, MissingRuntimeIsNamed) {
    // A copy of the tool, the filter and the platform library, without wmvcore.dll beside them.
    for (const char* name : {"scrivane-encode", "scrivane.ax", "libscrivane-platform.so.3"}) {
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

} // namespace
} // namespace encode_test
