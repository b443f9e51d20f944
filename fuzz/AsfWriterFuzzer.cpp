// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for the Windows Media runtime stand-in's writer, driven only through the module's exports
// and COM interfaces as a client drives it: a profile and an input format chosen by the input, then a
// sequence of calls the input picks (profile, input format, attributes, file name, begin, samples of any
// size and time, flush, end, in any order). Whenever writing began, the file the writer leaves must open
// in libavformat and every packet must decode in libavcodec.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/linux/helpers/paths.h"
#include "tests/wmruntime/RuntimeClient.h"

namespace {

using fuzz::Require;

// Codec formats the runtime offers, and some it does not.
const FormatRequest kFormats[] = {
    {false, 128000, 44100, 2, 1}, {false, 32000, 22050, 1, 1}, {false, 64000, 48000, 2, 1},
    {true, 75, 44100, 2, 1},      {true, 90, 44100, 2, 2},     {false, 1000, 8000, 1, 1},
};
const DWORD kRates[] = {44100, 48000, 22050, 8000, 96000, 11025, 0, 1};
const WORD kBits[] = {16, 8, 24, 32, 12, 0};

// Attribute names the writer knows, and others.
const WCHAR* const kAttributes[] = {g_wszWMUse_DRM, g_wszWMDRM_Flags, g_wszWMDRM_Level, u"Title", u"",
                                    u"WM/X"};

const std::string& OutputPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/asf-writer-fuzz-" + std::to_string(getpid()) + ".wma";
    return path;
}

// libavformat's and libavcodec's verdict: the file opens, has an audio stream and every packet decodes.
bool Decodes(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    bool good = avformat_find_stream_info(format, nullptr) >= 0;
    const int stream = good ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    const AVCodec* codec =
        stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    good = decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
           avcodec_open2(decoder, codec, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int read;
    while (good && (read = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == stream) {
            good = avcodec_send_packet(decoder, packet) >= 0;
            while (good) {
                const int received = avcodec_receive_frame(decoder, frame);
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                    break;
                }
                good = received >= 0;
            }
        }
        av_packet_unref(packet);
    }
    good = good && read == AVERROR_EOF;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return good;
}

HRESULT SetAttribute(IWMWriter* writer, FuzzedDataProvider& input) {
    ComPtr<IWMHeaderInfo> header;
    HRESULT hr = writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(header.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    const WCHAR* name = kAttributes[input.ConsumeIntegralInRange<size_t>(0, std::size(kAttributes) - 1)];
    const auto type = static_cast<WMT_ATTR_DATATYPE>(input.ConsumeIntegralInRange(0, 6));
    std::vector<BYTE> value = input.ConsumeBytes<BYTE>(input.ConsumeIntegralInRange(0, 64));
    return header->SetAttribute(input.ConsumeIntegralInRange(0, 2), name, type,
                                value.empty() ? nullptr : value.data(), static_cast<WORD>(value.size()));
}

HRESULT WriteSample(IWMWriter* writer, FuzzedDataProvider& input, QWORD& time) {
    const DWORD length = input.ConsumeIntegralInRange<DWORD>(0, 16384);
    ComPtr<INSSBuffer> sample;
    HRESULT hr = writer->AllocateSample(length, sample.Receive());
    BYTE* buffer = nullptr;
    if (FAILED(hr) || FAILED(hr = sample->GetBuffer(&buffer))) {
        return hr;
    }
    const std::vector<BYTE> audio = input.ConsumeBytes<BYTE>(length);
    std::copy(audio.begin(), audio.end(), buffer);
    // Mostly on in time, sometimes anywhere.
    time = input.ConsumeBool() ? time + input.ConsumeIntegralInRange<QWORD>(0, 2000000)
                               : input.ConsumeIntegral<QWORD>();
    return writer->WriteSample(input.ConsumeIntegralInRange(0, 1), time, 0, sample.Get());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    ProfileRequest request;
    request.format = kFormats[input.ConsumeIntegralInRange<size_t>(0, std::size(kFormats) - 1)];
    request.bufferWindow = input.ConsumeIntegralInRange<DWORD>(0, 10000);
    PcmInput pcm;
    pcm.sampleRate = kRates[input.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)];
    pcm.channels = input.ConsumeIntegralInRange<WORD>(0, 9);
    pcm.bits = kBits[input.ConsumeIntegralInRange<size_t>(0, std::size(kBits) - 1)];
    pcm.isFloat = input.ConsumeBool();
    pcm.extensible = input.ConsumeBool();
    pcm.channelMask = input.ConsumeIntegral<DWORD>();

    ComPtr<IWMWriter> writer = NewWriter();
    Require(writer.Get() != nullptr, "the runtime makes a writer");
    ComPtr<IWMProfile> profile = BuildProfile(request);
    const std::string path = OutputPath();
    const std::string windowsPath = platform::WindowsPathFromHost(path);
    const std::u16string fileName(windowsPath.begin(), windowsPath.end());
    std::remove(path.c_str());

    bool began = false;
    QWORD time = 0;
    for (int call = 0; call < 40 && input.remaining_bytes() > 0; ++call) {
        switch (input.ConsumeIntegralInRange(0, 8)) {
        case 0:
            writer->SetProfile(profile.Get());
            break;
        case 1:
            SetPcmInput(writer.Get(), pcm);
            break;
        case 2:
            SetAttribute(writer.Get(), input);
            break;
        case 3:
            writer->SetOutputFilename(fileName.c_str());
            break;
        case 4:
            began = writer->BeginWriting() == S_OK || began;
            break;
        case 5:
        case 6:
            WriteSample(writer.Get(), input, time);
            break;
        case 7:
            writer->Flush();
            break;
        case 8:
            writer->EndWriting();
            break;
        }
    }
    writer->EndWriting();
    writer.Reset();
    if (began) {
        Require(Decodes(path), "a file the writer began decodes");
    }
    std::remove(path.c_str());
    return 0;
}
