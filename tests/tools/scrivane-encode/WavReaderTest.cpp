// SPDX-License-Identifier: LGPL-2.1-or-later
// WAV parsing: the formats the encoder takes (integer PCM, float delivered as 24-bit, RF64), odd files read
// for what they hold with the shortfall said, and a clear refusal for every broken or unsupported file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "tools/scrivane-encode/input/InputStream.h"
#include "tools/scrivane-encode/input/WavReader.h"

namespace {

using scrivane_encode::InputStream;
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

struct WavLayout {
    uint16_t tag = WAVE_FORMAT_PCM;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t dataBytes = 400; // declared
    uint32_t actualBytes = 400;
    uint32_t riffSize = 0; // 0: computed
    bool extraChunk = false;
    uint32_t fmtSize = 16;
    uint16_t subFormat = WAVE_FORMAT_PCM; // of an extensible format (fmtSize 40)
    uint16_t validBits = 0;               // of an extensible format; 0: the container's
    const char* riffTag = "RIFF";         // or "RF64", "BW64"
    bool ds64 = false;                    // a ds64 chunk with ds64DataBytes comes first
    uint64_t ds64DataBytes = 0;
    std::vector<BYTE> audio; // the data chunk's bytes; empty: actualBytes of a counting pattern
};

std::vector<BYTE> MakeWav(const WavLayout& wav) {
    std::vector<BYTE> body;
    PutTag(body, "WAVE");
    if (wav.ds64) {
        PutTag(body, "ds64");
        Put32(body, 28);
        for (uint64_t size : {uint64_t(0), wav.ds64DataBytes, uint64_t(0)}) {
            Put32(body, uint32_t(size));
            Put32(body, uint32_t(size >> 32));
        }
        Put32(body, 0); // no table of other chunk sizes
    }
    if (wav.extraChunk) {
        PutTag(body, "LIST");
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0}); // odd size, one pad byte
    }
    PutTag(body, "fmt ");
    Put32(body, wav.fmtSize);
    Put16(body, wav.tag);
    Put16(body, wav.channels);
    Put32(body, wav.rate);
    Put32(body, wav.rate * wav.channels * wav.bits / 8);
    Put16(body, uint16_t(wav.channels * wav.bits / 8));
    Put16(body, wav.bits);
    if (wav.fmtSize == 18) {
        Put16(body, 0); // a WAVEFORMATEX with no extra bytes
    }
    if (wav.fmtSize >= 40) {
        Put16(body, 22);
        Put16(body, wav.validBits ? wav.validBits : wav.bits);
        Put32(body, 0x3F);
        Put32(body, wav.subFormat);
        body.insert(body.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71});
    }
    PutTag(body, "data");
    Put32(body, wav.dataBytes);
    if (!wav.audio.empty()) {
        body.insert(body.end(), wav.audio.begin(), wav.audio.end());
    }
    for (uint32_t i = 0; wav.audio.empty() && i < wav.actualBytes; ++i) {
        body.push_back(BYTE(i * 7));
    }
    std::vector<BYTE> file;
    PutTag(file, wav.riffTag);
    Put32(file, wav.riffSize ? wav.riffSize : uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// An in-memory stream, seen either as a regular file (size known) or as a pipe (size unknown).
// The file lives in the test's working directory under a name of this process: tmpfile() names collide
// between processes under Wine's runtime.
struct Stream {
    explicit Stream(const std::vector<BYTE>& bytes, bool asPipe = false)
        : path("wavreader-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".wav") {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr) << path;
        if (out) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
#ifdef _WIN32
        const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
        const int descriptor = open(path.c_str(), O_RDONLY);
#endif
        EXPECT_GE(descriptor, 0) << path;
        input = std::make_unique<InputStream>(descriptor, asPipe ? -1 : int64_t(bytes.size()), true);
    }
    ~Stream() {
        input.reset();
        std::remove(path.c_str());
    }
    static inline int counter = 0;
    std::string path;
    std::unique_ptr<InputStream> input;
};

// The format structures are packed: their fields are compared by value (unary +), never bound to a
// reference, which could be misaligned.

// Every delivered byte, read in small requests that ask for a frame and a bit more.
std::vector<BYTE> ReadAll(WavReader& reader) {
    std::vector<BYTE> audio;
    BYTE buffer[1000];
    const size_t ask = reader.Format().Format.nBlockAlign + 3;
    while (size_t got = reader.Read(buffer, ask)) {
        EXPECT_EQ(got % reader.Format().Format.nBlockAlign, 0u);
        audio.insert(audio.end(), buffer, buffer + got);
    }
    return audio;
}

struct RefusalCase {
    const char* name;
    WavLayout wav;
    size_t truncateTo; // 0: whole file
    WavStatus expected;
    const char* phrase; // part of the sentence the user sees
};

class WavRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WavRefusalTest, RefusesWithAClearReason) {
    const RefusalCase& c = GetParam();
    std::vector<BYTE> bytes = MakeWav(c.wav);
    if (c.truncateTo) {
        bytes.resize(c.truncateTo);
    }
    Stream stream(bytes);
    WavReader reader(*stream.input);
    std::string error;
    EXPECT_EQ(reader.Open(&error), c.expected) << c.name;
    EXPECT_NE(error.find(c.phrase), std::string::npos) << c.name << ": " << error;
}

WavLayout With(void (*edit)(WavLayout&)) {
    WavLayout wav;
    edit(wav);
    return wav;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavRefusalTest,
    ::testing::Values(RefusalCase{"truncated header", WavLayout{}, 30, WavStatus::Malformed, "declares"},
                      RefusalCase{"zero channels", With([](WavLayout& s) { s.channels = 0; }), 0,
                                  WavStatus::Unsupported, "0 channels"},
                      RefusalCase{"four bit samples", With([](WavLayout& s) { s.bits = 4; }), 0,
                                  WavStatus::Unsupported, "4-bit"},
                      RefusalCase{"sixteen bit float", With([](WavLayout& s) {
                                      s.tag = WAVE_FORMAT_IEEE_FLOAT;
                                      s.bits = 16;
                                  }),
                                  0, WavStatus::Unsupported, "16-bit float"},
                      RefusalCase{"a-law", With([](WavLayout& s) { s.tag = 6; }), 0, WavStatus::Unsupported,
                                  "format tag 6"},
                      RefusalCase{"extensible a-law", With([](WavLayout& s) {
                                      s.tag = WAVE_FORMAT_EXTENSIBLE;
                                      s.fmtSize = 40;
                                      s.subFormat = 6;
                                  }),
                                  0, WavStatus::Unsupported, "neither integer PCM nor IEEE float"},
                      RefusalCase{"more valid bits than the container", With([](WavLayout& s) {
                                      s.tag = WAVE_FORMAT_EXTENSIBLE;
                                      s.fmtSize = 40;
                                      s.validBits = 20;
                                  }),
                                  0, WavStatus::Malformed, "20 valid bits in 16-bit samples"},
                      // 4,000,000,000 x 4 bytes does not fit the 32-bit byte rate of a WAVEFORMATEX.
                      RefusalCase{"rate near two to the 32", With([](WavLayout& s) { s.rate = 4000000000u; }),
                                  0, WavStatus::Unsupported, "4000000000 Hz is above the 768000 Hz"},
                      RefusalCase{"nine channels", With([](WavLayout& s) { s.channels = 9; }), 0,
                                  WavStatus::Unsupported, "9 channels"},
                      RefusalCase{"short fmt", With([](WavLayout& s) { s.fmtSize = 12; }), 0,
                                  WavStatus::Malformed, "shorter than"},
                      RefusalCase{"RF64 without ds64", With([](WavLayout& s) { s.riffTag = "RF64"; }), 0,
                                  WavStatus::Malformed, "ds64"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(WavReaderTest, NotAWavFile) {
    const char text[] = "hello, this is not audio at all";
    Stream stream(std::vector<BYTE>(text, text + sizeof(text)));
    WavReader reader(*stream.input);
    std::string error;
    EXPECT_EQ(reader.Open(&error), WavStatus::NotWav);
    EXPECT_NE(error.find("not a WAV file"), std::string::npos) << error;
}

// Files that are odd but whose audio is all there is: what is declared, what arrives, what is missing.
struct OddCase {
    const char* name;
    WavLayout wav;
    bool asPipe;
    int64_t declared;      // DeclaredDataBytes
    size_t delivered;      // bytes Read delivers in all
    double missingSeconds; // after the last Read
    const char* note;      // part of a note the reader makes, "" for none
};

class WavOddInputTest : public ::testing::TestWithParam<OddCase> {};

TEST_P(WavOddInputTest, DeliversWhatArrivesAndSaysWhatIsMissing) {
    const OddCase& c = GetParam();
    Stream stream(MakeWav(c.wav), c.asPipe);
    WavReader reader(*stream.input);
    std::string error;
    ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
    EXPECT_EQ(reader.DeclaredDataBytes(), c.declared);
    const std::vector<BYTE> audio = ReadAll(reader);
    ASSERT_EQ(audio.size(), c.delivered);
    for (size_t i = 0; i < audio.size(); ++i) {
        ASSERT_EQ(audio[i], BYTE(i * 7)) << i;
    }
    EXPECT_NEAR(reader.MissingSeconds(), c.missingSeconds, 1e-9);
    const std::string notes = reader.Notes().empty() ? "" : reader.Notes()[0];
    if (*c.note) {
        EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    } else {
        EXPECT_TRUE(reader.Notes().empty()) << notes;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavOddInputTest,
    ::testing::Values(
        // 400 of the 4000 declared bytes: 3600 bytes of 176400 a second never arrive.
        OddCase{"cut short on disk", With([](WavLayout& s) { s.dataBytes = 4000; }), false, 4000, 400,
                3600.0 / 176400, "declares 4000 bytes but the file holds 400"},
        OddCase{"cut short in a pipe", With([](WavLayout& s) { s.dataBytes = 4000; }), true, 4000, 400,
                3600.0 / 176400, ""},
        OddCase{"RIFF size one pad byte too large",
                With([](WavLayout& s) { s.riffSize = 4 + 24 + 8 + 400 + 1; }), false, 400, 400, 0, ""},
        OddCase{"zero data size with audio after it", With([](WavLayout& s) { s.dataBytes = 0; }), false, -1,
                400, 0, "gives no size"},
        OddCase{"unknown sizes in a pipe, ending inside a frame", With([](WavLayout& s) {
                    s.riffSize = s.dataBytes = 0xFFFFFFFF;
                    s.actualBytes = 1001;
                }),
                true, -1, 1000, 0, ""},
        OddCase{"RF64 with its sizes in ds64", With([](WavLayout& s) {
                    s.riffTag = "RF64";
                    s.riffSize = s.dataBytes = 0xFFFFFFFF;
                    s.ds64 = true;
                    s.ds64DataBytes = 400;
                    s.actualBytes = 404; // a trailing chunk's bytes are not audio
                }),
                false, 400, 400, 0, ""},
        OddCase{"RF64 streamed with a zero size in ds64", With([](WavLayout& s) {
                    s.riffTag = "RF64";
                    s.riffSize = s.dataBytes = 0xFFFFFFFF;
                    s.ds64 = true;
                }),
                false, -1, 400, 0, "gives no size"},
        OddCase{"BW64 declaring more than 4 GB, cut short", With([](WavLayout& s) {
                    s.riffTag = "BW64";
                    s.riffSize = s.dataBytes = 0xFFFFFFFF;
                    s.ds64 = true;
                    s.ds64DataBytes = 0x100000000ull; // 4 GiB, a whole number of frames
                }),
                false, int64_t(0x100000000ll), 400, (double(0x100000000ll) - 400) / 176400,
                "declares 4294967296 bytes"}),
    [](const ::testing::TestParamInfo<OddCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(WavReaderTest, ReadsWholeFramesAfterSkippingOtherChunks) {
    WavLayout wav;
    wav.extraChunk = true;
    wav.dataBytes = wav.actualBytes = 402; // half a frame at the end is not audio
    Stream stream(MakeWav(wav));
    WavReader reader(*stream.input);
    std::string error;
    ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
    EXPECT_EQ(+reader.Format().Format.nChannels, 2);
    EXPECT_EQ(+reader.Format().Format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(reader.FormatSize(), sizeof(WAVEFORMATEX));
    EXPECT_EQ(reader.DeclaredDataBytes(), 400);
    const std::vector<BYTE> audio = ReadAll(reader);
    ASSERT_EQ(audio.size(), 400u);
    for (size_t i = 0; i < audio.size(); ++i) {
        ASSERT_EQ(audio[i], BYTE(i * 7)) << i;
    }
}

void PutFloat(std::vector<BYTE>& out, double value, int bits) {
    if (bits == 32) {
        const float single = float(value);
        uint32_t raw;
        std::memcpy(&raw, &single, sizeof(raw));
        Put32(out, raw);
        return;
    }
    uint64_t raw;
    std::memcpy(&raw, &value, sizeof(raw));
    Put32(out, uint32_t(raw));
    Put32(out, uint32_t(raw >> 32));
}

int32_t Sample24(const std::vector<BYTE>& audio, size_t index) {
    const BYTE* p = &audio[index * 3];
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
}

TEST(WavReaderTest, FloatBecomes24BitPcmRoundedWithClippingCounted) {
    // Input value, the 24-bit sample it becomes, whether it is clipped.
    const struct {
        double value;
        int32_t sample;
        bool clipped;
    } samples[] = {
        {0.0, 0, false},
        {0.5, 4194304, false},
        {-0.5, -4194304, false},
        {1.0 / 8388608, 1, false},
        {1.4 / 8388608, 1, false}, // rounded to the nearest step
        {-1.6 / 8388608, -2, false},
        {-1.0, -8388608, false}, // negative full scale is a 24-bit value
        {1.0, 8388607, true},
        {2.5, 8388607, true},
        {-3.0, -8388608, true},
        {std::nan(""), 0, true},
    };
    const size_t count = sizeof(samples) / sizeof(samples[0]);
    const struct {
        const char* name;
        uint16_t tag;
        uint32_t fmtSize;
        uint16_t subFormat;
        uint16_t bits;
    } layouts[] = {
        {"float32", WAVE_FORMAT_IEEE_FLOAT, 16, 0, 32},
        {"float64", WAVE_FORMAT_IEEE_FLOAT, 18, 0, 64},
        {"extensible float32", WAVE_FORMAT_EXTENSIBLE, 40, WAVE_FORMAT_IEEE_FLOAT, 32},
    };
    for (const auto& layout : layouts) {
        WavLayout wav;
        wav.channels = 1;
        wav.tag = layout.tag;
        wav.fmtSize = layout.fmtSize;
        wav.subFormat = layout.subFormat;
        wav.bits = layout.bits;
        for (const auto& sample : samples) {
            PutFloat(wav.audio, sample.value, layout.bits);
        }
        wav.dataBytes = uint32_t(wav.audio.size());
        Stream stream(MakeWav(wav));
        WavReader reader(*stream.input);
        std::string error;
        ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << layout.name << ": " << error;
        const WAVEFORMATEX& format = reader.Format().Format;
        EXPECT_EQ(+format.wBitsPerSample, 24) << layout.name;
        EXPECT_EQ(+format.nBlockAlign, 3) << layout.name;
        EXPECT_EQ(+format.nAvgBytesPerSec, 44100u * 3) << layout.name;
        const bool extensible = layout.tag == WAVE_FORMAT_EXTENSIBLE;
        EXPECT_EQ(+format.wFormatTag, extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM) << layout.name;
        if (extensible) {
            EXPECT_EQ(+reader.Format().SubFormat.Data1, DWORD(WAVE_FORMAT_PCM)) << layout.name;
            EXPECT_EQ(+reader.Format().Samples.wValidBitsPerSample, 24) << layout.name;
        }
        const std::vector<BYTE> audio = ReadAll(reader);
        ASSERT_EQ(audio.size(), count * 3) << layout.name;
        uint64_t clipped = 0;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(Sample24(audio, i), samples[i].sample) << layout.name << " sample " << i;
            clipped += samples[i].clipped ? 1 : 0;
        }
        EXPECT_EQ(reader.ClippedSamples(), clipped) << layout.name;
        EXPECT_EQ(reader.MissingSeconds(), 0) << layout.name;
    }
}

TEST(WavReaderTest, ThirtyTwoBitIntegersNarrowToTheirTop24Bits) {
    WavLayout wav;
    wav.channels = 1;
    wav.bits = 32;
    for (uint32_t value : {0x12345678u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
        Put32(wav.audio, value);
    }
    wav.dataBytes = uint32_t(wav.audio.size());
    Stream stream(MakeWav(wav));
    WavReader reader(*stream.input);
    std::string error;
    ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
    reader.DeliverAtMost24Bits();
    EXPECT_EQ(+reader.Format().Format.wBitsPerSample, 24);
    EXPECT_EQ(+reader.Format().Format.nAvgBytesPerSec, 44100u * 3);
    const std::vector<BYTE> audio = ReadAll(reader);
    ASSERT_EQ(audio.size(), 12u);
    EXPECT_EQ(Sample24(audio, 0), 0x123456);
    EXPECT_EQ(Sample24(audio, 1), -1);
    EXPECT_EQ(Sample24(audio, 2), -8388608);
    EXPECT_EQ(Sample24(audio, 3), 8388607);
    EXPECT_EQ(reader.ClippedSamples(), 0u);
}

TEST(WavReaderTest, SurroundAlwaysTravelsAsExtensible) {
    struct {
        uint32_t fmtSize;
        uint16_t tag;
        DWORD mask;
    } cases[] = {{16, WAVE_FORMAT_PCM, 0x3F}, {40, WAVE_FORMAT_EXTENSIBLE, 0x3F}};
    for (const auto& c : cases) {
        WavLayout wav;
        wav.channels = 6;
        wav.tag = c.tag;
        wav.fmtSize = c.fmtSize;
        wav.dataBytes = wav.actualBytes = 120;
        Stream stream(MakeWav(wav));
        WavReader reader(*stream.input);
        std::string error;
        ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
        EXPECT_EQ(reader.FormatSize(), sizeof(WAVEFORMATEXTENSIBLE));
        EXPECT_EQ(+reader.Format().Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(+reader.Format().dwChannelMask, c.mask);
        EXPECT_EQ(+reader.Format().Samples.wValidBitsPerSample, 16);
    }
}

} // namespace

namespace {

// The same file with its format chunk moved after the data chunk, as some writers leave it.
std::vector<BYTE> FormatAfterData(const std::vector<BYTE>& wav) {
    const size_t format = 12; // right after RIFF/WAVE in MakeWav's layout
    const size_t formatBytes = 8 + 16;
    std::vector<BYTE> moved(wav.begin(), wav.begin() + format);
    moved.insert(moved.end(), wav.begin() + format + formatBytes, wav.end());
    moved.insert(moved.end(), wav.begin() + format, wav.begin() + format + formatBytes);
    return moved;
}

TEST(WavReaderTest, AFormatChunkAfterTheDataIsReadFromAFileNotFromAPipe) {
    WavLayout layout;
    layout.rate = 22050;
    const std::vector<BYTE> usual = MakeWav(layout);
    const std::vector<BYTE> moved = FormatAfterData(usual);
    ASSERT_EQ(moved.size(), usual.size());

    Stream inOrder(usual), file(moved);
    WavReader expected(*inOrder.input), reader(*file.input);
    std::string error;
    ASSERT_EQ(expected.Open(&error), WavStatus::Ok) << error;
    ASSERT_EQ(reader.Open(&error), WavStatus::Ok) << error;
    EXPECT_EQ(+reader.Format().Format.nSamplesPerSec, 22050u);
    EXPECT_EQ(ReadAll(reader), ReadAll(expected)) << "the audio, and nothing of the format chunk after it";

    Stream pipe(moved, true);
    WavReader fromPipe(*pipe.input);
    EXPECT_EQ(fromPipe.Open(&error), WavStatus::Malformed);
    EXPECT_NE(error.find("which a pipe cannot go back for"), std::string::npos) << error;
}

} // namespace
