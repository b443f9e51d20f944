// SPDX-License-Identifier: LGPL-2.1-or-later
// The end of a chain of the system's filters, in the graph of the platform (Wine's under Wine): a source that
// offers only float, 32 or 64-bit, is taken and delivered as 24-bit PCM, rounded, with the samples beyond
// full scale or not a number clipped and counted; integer PCM passes as it came.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/dshow/TestFilters.h"
#include "tools/scrivane-encode/input/DecodingChain.h"

namespace {

using dshowtest::TestSink;
using dshowtest::TestSource;
using scrivane_encode::DecodingChain;

// Values of one buffer as floats, and the 24-bit samples they become.
const double kValues[] = {0.5, -0.5, 1.5, -2.0, std::numeric_limits<double>::quiet_NaN(), 0.25, -1.0, 1.0};
// Each is the value times 8388608 (2 to the 23rd), held within -8388608 to 8388607: 0.5 gives
// 4194304, 1.5 would give 12582912 and stops at 8388607, and NaN becomes 0. -1.0 lands exactly on
// the lowest sample, so it is not clipped. The order must stay that of kValues.
const int32_t kDelivered[] = {4194304, -4194304, 8388607, -8388608, 0, 2097152, -8388608, 8388607};
constexpr int kClippedPerBuffer = 4; // 1.5, -2, NaN, and 1.0, one step beyond 24 bits' largest
constexpr int kBuffers = 3;

// Lays out kValues as one buffer of 32 or 64-bit floats. Every number in kValues is exact in 32
// bits too, so both widths must come out as the same kDelivered samples; a value such as 0.1 would
// be rounded on its way to float.
std::vector<BYTE> FloatBytes(int bits) {
    std::vector<BYTE> bytes;
    for (double value : kValues) {
        BYTE raw[8];
        if (bits == 32) {
            const float single = float(value);
            std::memcpy(raw, &single, 4);
        } else {
            std::memcpy(raw, &value, 8);
        }
        bytes.insert(bytes.end(), raw, raw + bits / 8);
    }
    return bytes;
}

// Builds the whole expected stream, all kBuffers of it, where FloatBytes gives a single buffer.
// Samples are packed in three bytes, lowest first: 4194304 (0x400000) becomes 00 00 40 and
// -4194304 becomes 00 00 C0.
std::vector<BYTE> Pcm24Bytes() {
    std::vector<BYTE> bytes;
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        for (int32_t sample : kDelivered) {
            bytes.push_back(BYTE(sample));
            bytes.push_back(BYTE(sample >> 8));
            bytes.push_back(BYTE(sample >> 16));
        }
    }
    return bytes;
}

WAVEFORMATEX FloatFormat(WORD channels, WORD bits) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = channels;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = bits;
    // Two channels of 32 bits and one of 64 bits both make 8 bytes a frame, so at 44100 Hz both
    // give 352800 bytes a second.
    format.nBlockAlign = WORD(channels * bits / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}

struct ChainCase {
    const char* name;
    WAVEFORMATEX format;
    std::vector<BYTE> content; // one buffer
    // Chooses the expectation: true for 24-bit PCM with clipping counted, false for the source's
    // bits and bytes unchanged with a count of 0.
    bool converted;
};

class DecodingChainTest : public ::testing::TestWithParam<ChainCase> {};

// Connects source, chain and sink in a real filter graph, streams a few buffers through, then
// compares the sink's bytes and the counter's totals with what the case predicts.
TEST_P(DecodingChainTest, EndsInPcmTheEncoderTakes) {
    const ChainCase& c = GetParam();
    ComPtr<IGraphBuilder> graph;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.ReceiveVoid()));
    TestSource::Settings settings;
    settings.format = c.format;
    settings.samples = kBuffers;
    // The content must fill whole frames: the eight values make 4 stereo frames of 32-bit floats,
    // or 8 mono frames of 64-bit ones.
    settings.framesPerBuffer = LONG(c.content.size() / c.format.nBlockAlign);
    settings.content = c.content;
    ComPtr<IBaseFilter> source;
    source.Attach(TestSource::Create(settings));
    ComPtr<IBaseFilter> sinkFilter;
    // The plain pointer is kept beside the ComPtr because Pin, WaitEndOfStream and Bytes are not
    // part of IBaseFilter.
    TestSink* sink = TestSink::Create();
    sinkFilter.Attach(sink);
    // Both filters join the graph before any pins are connected, since a graph connects only pins
    // of filters it holds.
    ASSERT_HR(S_OK, graph->AddFilter(source.Get(), WIDE("source")));
    ASSERT_HR(S_OK, graph->AddFilter(sink, WIDE("sink")));

    DecodingChain chain;
    std::string cause;
    ASSERT_HR(S_OK, chain.Build(graph.Get(), source.Get(), &cause)) << cause;
    const CMediaType& delivered = chain.counter->DeliveredType();
    const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(delivered.Format());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format->nChannels, c.format.nChannels);
    EXPECT_EQ(format->nSamplesPerSec, c.format.nSamplesPerSec);
    EXPECT_EQ(format->wBitsPerSample, c.converted ? 24 : c.format.wBitsPerSample);
    EXPECT_EQ(format->nBlockAlign, format->nChannels * format->wBitsPerSample / 8);
    // A direct connection puts no other filter between the pins, so the sink receives exactly what
    // the counter hands on, in the type checked above.
    ASSERT_HR(S_OK, graph->ConnectDirect(chain.counter->Output(), sink->Pin(), &delivered));

    ComPtr<IMediaControl> control;
    ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
    ASSERT_HR(S_OK, control->Run());
    // Run only starts the streaming; stopping before the end of the stream reached the sink could
    // leave buffers out of the comparison.
    EXPECT_TRUE(sink->WaitEndOfStream(1, 10000));
    EXPECT_HR(S_OK, control->Stop());

    std::vector<BYTE> expected;
    if (c.converted) {
        expected = Pcm24Bytes();
    } else {
        for (int buffer = 0; buffer < kBuffers; ++buffer) {
            expected.insert(expected.end(), c.content.begin(), c.content.end());
        }
    }
    EXPECT_EQ(sink->Bytes(), expected);
    EXPECT_EQ(chain.counter->BytesPassed(), expected.size());
    // Four clipped samples in each of three buffers make 12.
    EXPECT_EQ(chain.counter->ClippedSamples(), c.converted ? uint64_t(kClippedPerBuffer * kBuffers) : 0u);
}

// The PCM case borrows the 32-bit float bytes as arbitrary content: integer PCM must pass
// unchanged whatever it holds, so the patterns of 1.5 or NaN must count as no clipping.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodingChainTest,
    ::testing::Values(ChainCase{"Float32Stereo", FloatFormat(2, 32), FloatBytes(32), true},
                      ChainCase{"Float64Mono", FloatFormat(1, 64), FloatBytes(64), true},
                      ChainCase{"Pcm16Stereo", dshowtest::PcmFormat(44100, 2), FloatBytes(32), false}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

} // namespace
