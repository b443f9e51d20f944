// SPDX-License-Identifier: LGPL-2.1-or-later
// Standard input as the system's parsers read a file: the spool of a pipe and the IAsyncReader over it.
// Length tells what arrived against an estimated total until the end; a read past what arrived waits for it,
// and the end of the stream ends it short; requests wait in their queue and a flush hands them back; a spool
// dropped while its pipe stalls lets go at once; and the platform's WAVE parser (Wine's under Wine) reads a
// WAV stream through it to the last byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <vector>

#include "baseclasses/MemAllocator.h"
#include "platform/ComPtr.h"
#include "tests/support/PcmFormat.h"
#include "tests/support/WaveFile.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/dshow/TestFilters.h"
#include "tools/scrivane-encode/input/StreamSourceFilter.h"
#include "tools/scrivane-encode/input/StreamSpool.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using scrivane_encode::InputStream;
using scrivane_encode::StreamSourceFilter;
using scrivane_encode::StreamSpool;

constexpr LONGLONG kUnitsPerByte = 10000000;

// A pipe whose read end a spool takes and whose write end the test fills and closes.
class Pipe {
public:
    Pipe() {
#ifdef _WIN32
        EXPECT_EQ(_pipe(ends_, 1 << 16, _O_BINARY), 0);
#else
        EXPECT_EQ(pipe(ends_), 0);
#endif
    }
    ~Pipe() {
        CloseWriter();
    }
    std::unique_ptr<InputStream> Reader() {
        return std::make_unique<InputStream>(ends_[0], -1, true);
    }
    void Write(const std::string& bytes) {
#ifdef _WIN32
        ASSERT_EQ(_write(ends_[1], bytes.data(), unsigned(bytes.size())), int(bytes.size()));
#else
        ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
#endif
    }
    void CloseWriter() {
        if (ends_[1] >= 0) {
#ifdef _WIN32
            _close(ends_[1]);
#else
            close(ends_[1]);
#endif
            ends_[1] = -1;
        }
    }

private:
    int ends_[2] = {-1, -1};
};

std::string Counting(size_t bytes, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < from + bytes; ++i) {
        text.push_back(char(i * 13 + (i >> 8)));
    }
    return text;
}

// The reader of a new source filter over `spool`; `filter` keeps it alive.
ComPtr<IAsyncReader> ReaderOf(const std::shared_ptr<StreamSpool>& spool, ComPtr<IBaseFilter>* filter) {
    filter->Attach(StreamSourceFilter::Create(spool, MEDIATYPE_Stream));
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    ComPtr<IAsyncReader> reader;
    if (*filter && SUCCEEDED((*filter)->EnumPins(pins.Receive())) &&
        pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        pin->QueryInterface(IID_IAsyncReader, reader.ReceiveVoid());
    }
    return reader;
}

bool ArrivedAtLeast(StreamSpool& spool, int64_t bytes) {
    for (int i = 0; i < 500 && spool.Arrived() < bytes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return spool.Arrived() >= bytes;
}

// A spool of a pipe, and the reader of a source filter over it.
class StreamSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        spool = StreamSpool::Start(pipe.Reader(), &error);
        ASSERT_TRUE(spool) << error;
        reader = ReaderOf(spool, &filter);
        ASSERT_TRUE(reader);
    }

    Pipe pipe;
    std::shared_ptr<StreamSpool> spool;
    ComPtr<IBaseFilter> filter;
    ComPtr<IAsyncReader> reader;
};

TEST_F(StreamSourceTest, ReadsWaitForWhatHasNotArrivedAndTheEndEndsThem) {
    LONGLONG total = -1;
    LONGLONG available = -1;
    EXPECT_HR(VFW_S_ESTIMATED, reader->Length(&total, &available));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 0);

    const std::string first = Counting(1000);
    pipe.Write(first);
    ASSERT_TRUE(ArrivedAtLeast(*spool, 1000));
    EXPECT_HR(VFW_S_ESTIMATED, reader->Length(&total, &available));
    EXPECT_EQ(available, 1000);
    std::vector<BYTE> head(500);
    EXPECT_HR(S_OK, reader->SyncRead(0, 500, head.data()));
    EXPECT_EQ(std::string(head.begin(), head.end()), first.substr(0, 500));

    // Bytes 900 to 1100: the read waits through the next 50 bytes, and the end ends it with 150.
    std::vector<BYTE> tail(200, 0xEE);
    auto read = std::async(std::launch::async, [&] { return reader->SyncRead(900, 200, tail.data()); });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    const std::string second = Counting(50, 1000);
    pipe.Write(second);
    ASSERT_TRUE(ArrivedAtLeast(*spool, 1050));
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    pipe.CloseWriter();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_HR(S_FALSE, read.get());
    EXPECT_EQ(std::string(tail.begin(), tail.begin() + 150), (first + second).substr(900));
    EXPECT_EQ(std::vector<BYTE>(tail.begin() + 150, tail.end()), std::vector<BYTE>(50, 0)) << "zeroed";

    EXPECT_HR(S_OK, reader->Length(&total, &available));
    EXPECT_EQ(total, 1050);
    EXPECT_EQ(available, 1050);
    EXPECT_HR(S_FALSE, reader->SyncRead(2000, 10, head.data())) << "past the end";
    EXPECT_TRUE(spool->ReadError().empty());

    // A second filter over the same spool reads it again from the start, as the job's graph does.
    ComPtr<IBaseFilter> again;
    ComPtr<IAsyncReader> secondReader = ReaderOf(spool, &again);
    ASSERT_TRUE(secondReader);
    EXPECT_HR(S_OK, secondReader->SyncRead(0, 500, head.data()));
    EXPECT_EQ(std::string(head.begin(), head.end()), first.substr(0, 500));
}

TEST_F(StreamSourceTest, RequestsWaitInTheQueueAndAFlushHandsThemBack) {
    ALLOCATOR_PROPERTIES wanted = {2, 100, 1, 0};
    ComPtr<IMemAllocator> allocator;
    ASSERT_HR(S_OK, reader->RequestAllocator(nullptr, &wanted, allocator.Receive()));
    ASSERT_HR(S_OK, allocator->Commit());
    auto request = [&](LONGLONG position, DWORD_PTR user) {
        ComPtr<IMediaSample> sample;
        EXPECT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
        REFERENCE_TIME start = position * kUnitsPerByte;
        REFERENCE_TIME stop = (position + 100) * kUnitsPerByte;
        sample->SetTime(&start, &stop);
        EXPECT_HR(S_OK, reader->Request(sample.Get(), user));
    };

    request(0, 7);
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    EXPECT_HR(VFW_E_TIMEOUT, reader->WaitForNext(50, &done, &user)) << "nothing arrived";
    EXPECT_FALSE(done);
    const std::string bytes = Counting(150);
    pipe.Write(bytes);
    ASSERT_HR(S_OK, reader->WaitForNext(5000, &done, &user));
    ASSERT_TRUE(done);
    EXPECT_EQ(user, 7u);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    EXPECT_EQ(done->GetActualDataLength(), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 100), bytes.substr(0, 100));
    done->Release();

    request(100, 8); // half of it has arrived
    EXPECT_HR(VFW_E_TIMEOUT, reader->WaitForNext(50, &done, &user));
    EXPECT_HR(S_OK, reader->BeginFlush());
    EXPECT_HR(VFW_E_WRONG_STATE, reader->WaitForNext(5000, &done, &user)) << "handed back";
    ASSERT_TRUE(done);
    EXPECT_EQ(user, 8u);
    done->Release();
    done = nullptr;
    EXPECT_HR(VFW_E_WRONG_STATE, reader->WaitForNext(50, &done, &user)) << "an empty queue while flushing";
    EXPECT_FALSE(done);
    EXPECT_HR(S_OK, reader->EndFlush());
    EXPECT_HR(S_OK, allocator->Decommit());
}

// A spool dropped while the writer of its pipe neither writes nor closes.
TEST_F(StreamSourceTest, ASpoolLetsGoOfAStalledStream) {
    reader.Reset();
    filter.Reset(); // which held the spool too
    pipe.Write("some");
    ASSERT_TRUE(ArrivedAtLeast(*spool, 4));
    auto drop = std::async(std::launch::async, [&] { spool.reset(); });
    EXPECT_EQ(drop.wait_for(std::chrono::seconds(2)), std::future_status::ready);
}

// A parser of the system pulls a whole WAV stream through the source, as it reads a file.
TEST_F(StreamSourceTest, TheWaveParserReadsAStreamThroughIt) {
    std::string audio = Counting(8000 * 2 * 2);
    const std::string wav = PcmWaveHeader(PcmFormat(2, 16, 8000), uint32_t(audio.size())) + audio;
    auto writer = std::async(std::launch::async, [&] {
        pipe.Write(wav);
        pipe.CloseWriter();
    });
    ASSERT_TRUE(spool->WaitForEnd(5000));
    writer.get();

    ComPtr<IGraphBuilder> graph;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.ReceiveVoid()));
    ComPtr<IBaseFilter> source;
    source.Attach(StreamSourceFilter::Create(spool, MEDIASUBTYPE_WAVE));
    ASSERT_TRUE(source);
    dshowtest::TestSink* sink = dshowtest::TestSink::Create();
    ComPtr<IBaseFilter> sinkFilter;
    sinkFilter.Attach(sink);
    ASSERT_HR(S_OK, graph->AddFilter(source.Get(), WIDE("Standard input")));
    ASSERT_HR(S_OK, graph->AddFilter(sink, WIDE("sink")));
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> output;
    ASSERT_HR(S_OK, source->EnumPins(pins.Receive()));
    ASSERT_HR(S_OK, pins->Next(1, output.Receive(), nullptr));
    ASSERT_HR(S_OK, graph->Connect(output.Get(), sink->Pin()));

    ComPtr<IMediaControl> control;
    ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
    ASSERT_HR(S_OK, control->Run());
    EXPECT_TRUE(sink->WaitEndOfStream(1, 10000));
    EXPECT_HR(S_OK, dshowtest::StopAfterTheParserSettles(control.Get()));
    const std::vector<BYTE> received = sink->Bytes();
    EXPECT_EQ(std::string(received.begin(), received.end()), audio);
}

} // namespace
