// WAV parsing: the formats the encoder takes, and a clear refusal for every broken or unsupported file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "tools/scrivane-encode/WavReader.h"

namespace {

using scrivane_encode::WavReader;
using scrivane_encode::WavStatus;

void Put16(std::vector<BYTE>& out, uint32_t v) {
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
}
void Put32(std::vector<BYTE>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<BYTE>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

struct WavSpec {
    uint16_t tag = WAVE_FORMAT_PCM;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t dataBytes = 400; // declared
    uint32_t actualBytes = 400;
    uint32_t riffSize = 0; // 0: computed
    bool extraChunk = false;
    uint32_t fmtSize = 16;
};

std::vector<BYTE> MakeWav(const WavSpec& spec) {
    std::vector<BYTE> body;
    PutTag(body, "WAVE");
    if (spec.extraChunk) {
        PutTag(body, "LIST");
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0}); // odd size, one pad byte
    }
    PutTag(body, "fmt ");
    Put32(body, spec.fmtSize);
    Put16(body, spec.tag);
    Put16(body, spec.channels);
    Put32(body, spec.rate);
    Put32(body, spec.rate * spec.channels * spec.bits / 8);
    Put16(body, uint16_t(spec.channels * spec.bits / 8));
    Put16(body, spec.bits);
    if (spec.fmtSize >= 40) {
        Put16(body, 22);
        Put16(body, spec.bits);
        Put32(body, 0x3F);
        Put32(body, WAVE_FORMAT_PCM);
        body.insert(body.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71});
    }
    PutTag(body, "data");
    Put32(body, spec.dataBytes);
    for (uint32_t i = 0; i < spec.actualBytes; ++i) {
        body.push_back(BYTE(i * 7));
    }
    std::vector<BYTE> file;
    PutTag(file, "RIFF");
    Put32(file, spec.riffSize ? spec.riffSize : uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// An in-memory stream, seen either as a regular file (size known) or as a pipe (size unknown).
// The file lives in the test's working directory under a name of this process: tmpfile() names collide
// between processes under Wine's runtime.
struct Stream {
    explicit Stream(const std::vector<BYTE>& bytes)
        : path("wavreader-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".wav"),
          size(int64_t(bytes.size())) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr) << path;
        if (out) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        file = std::fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr) << path;
    }
    ~Stream() {
        if (file) {
            std::fclose(file);
        }
        std::remove(path.c_str());
    }
    static inline int counter = 0;
    std::string path;
    std::FILE* file = nullptr;
    int64_t size;
};

struct RefusalCase {
    const char* name;
    WavSpec spec;
    size_t truncateTo; // 0: whole file
    WavStatus expected;
    const char* phrase; // part of the sentence the user sees
};

class WavRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WavRefusalTest, RefusesWithAClearReason) {
    const RefusalCase& c = GetParam();
    std::vector<BYTE> bytes = MakeWav(c.spec);
    if (c.truncateTo) {
        bytes.resize(c.truncateTo);
    }
    Stream stream(bytes);
    WavReader reader(stream.file, stream.size);
    std::string error;
    EXPECT_EQ(reader.Open(&error), c.expected) << c.name;
    EXPECT_NE(error.find(c.phrase), std::string::npos) << c.name << ": " << error;
}

WavSpec With(void (*edit)(WavSpec&)) {
    WavSpec spec;
    edit(spec);
    return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavRefusalTest,
    ::testing::Values(RefusalCase{"truncated header", WavSpec{}, 30, WavStatus::Malformed, "declares"},
                      RefusalCase{"riff past end", With([](WavSpec& s) { s.riffSize = 100000; }), 0,
                                  WavStatus::Malformed, "RIFF header declares"},
                      RefusalCase{"zero channels", With([](WavSpec& s) { s.channels = 0; }), 0,
                                  WavStatus::Unsupported, "0 channels"},
                      RefusalCase{"four bit samples", With([](WavSpec& s) { s.bits = 4; }), 0,
                                  WavStatus::Unsupported, "4-bit"},
                      RefusalCase{"float", With([](WavSpec& s) { s.tag = WAVE_FORMAT_IEEE_FLOAT; }), 0,
                                  WavStatus::Unsupported, "not PCM"},
                      RefusalCase{"nine channels", With([](WavSpec& s) { s.channels = 9; }), 0,
                                  WavStatus::Unsupported, "9 channels"},
                      RefusalCase{"short fmt", With([](WavSpec& s) { s.fmtSize = 12; }), 0,
                                  WavStatus::Malformed, "shorter than"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ') {
                ch = '_';
            }
        }
        return name;
    });

TEST(WavReaderTest, NotAWavFile) {
    const char text[] = "hello, this is not audio at all";
    Stream stream(std::vector<BYTE>(text, text + sizeof(text)));
    WavReader reader(stream.file, stream.size);
    std::string error;
    EXPECT_EQ(reader.Open(&error), WavStatus::NotWav);
    EXPECT_NE(error.find("not a WAV file"), std::string::npos) << error;
}

TEST(WavReaderTest, DataChunkPastTheEndOfARegularFile) {
    WavSpec spec;
    spec.dataBytes = 100000;
    std::vector<BYTE> bytes = MakeWav(spec);
    // Keep the RIFF size honest so that only the data chunk lies.
    const uint32_t riff = uint32_t(bytes.size() - 8);
    std::memcpy(&bytes[4], &riff, 4);
    Stream stream(bytes);
    WavReader reader(stream.file, stream.size);
    std::string error;
    EXPECT_EQ(reader.Open(&error), WavStatus::Malformed);
    EXPECT_NE(error.find("data chunk declares 100000"), std::string::npos) << error;
}

TEST(WavReaderTest, ReadsWholeFramesAfterSkippingOtherChunks) {
    WavSpec spec;
    spec.extraChunk = true;
    spec.dataBytes = spec.actualBytes = 402; // half a frame at the end is not audio
    Stream stream(MakeWav(spec));
    WavReader reader(stream.file, stream.size);
    std::string error;
    ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
    EXPECT_EQ(reader.Format().Format.nChannels, 2);
    EXPECT_EQ(reader.Format().Format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(reader.FormatSize(), sizeof(WAVEFORMATEX));
    EXPECT_EQ(reader.DeclaredDataBytes(), 400);
    std::vector<BYTE> audio(1000);
    size_t total = 0;
    while (size_t got = reader.Read(audio.data() + total, 7)) { // 7 bytes ask for one 4-byte frame
        EXPECT_EQ(got % 4, 0u);
        total += got;
    }
    EXPECT_EQ(total, 400u);
    for (size_t i = 0; i < total; ++i) {
        ASSERT_EQ(audio[i], BYTE(i * 7)) << i;
    }
}

TEST(WavReaderTest, PipeWithUnknownSizesIsReadToItsEnd) {
    WavSpec spec;
    spec.riffSize = 0xFFFFFFFF;
    spec.dataBytes = 0xFFFFFFFF;
    spec.actualBytes = 1001; // ends inside a frame: the partial frame is dropped
    Stream stream(MakeWav(spec));
    WavReader reader(stream.file, -1);
    std::string error;
    ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
    EXPECT_EQ(reader.DeclaredDataBytes(), -1);
    std::vector<BYTE> audio(4096);
    EXPECT_EQ(reader.Read(audio.data(), audio.size()), 1000u);
    EXPECT_EQ(reader.Read(audio.data(), audio.size()), 0u);
}

TEST(WavReaderTest, SurroundAlwaysTravelsAsExtensible) {
    struct {
        uint32_t fmtSize;
        uint16_t tag;
        DWORD mask;
    } cases[] = {{16, WAVE_FORMAT_PCM, 0x3F}, {40, WAVE_FORMAT_EXTENSIBLE, 0x3F}};
    for (const auto& c : cases) {
        WavSpec spec;
        spec.channels = 6;
        spec.tag = c.tag;
        spec.fmtSize = c.fmtSize;
        spec.dataBytes = spec.actualBytes = 120;
        Stream stream(MakeWav(spec));
        WavReader reader(stream.file, stream.size);
        std::string error;
        ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
        EXPECT_EQ(reader.FormatSize(), sizeof(WAVEFORMATEXTENSIBLE));
        EXPECT_EQ(reader.Format().Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(reader.Format().dwChannelMask, c.mask);
        EXPECT_EQ(reader.Format().Samples.wValidBitsPerSample, 16);
    }
}

} // namespace
