// SPDX-License-Identifier: LGPL-2.1-or-later
// libavcodec's wmav2 encoder, the reference that stays selectable, writes what FFmpeg's own encoder writes:
// every listed format's block size and codec bytes are what libavcodec makes of that format, and its files
// measure as FFmpeg's do at the same bit rate. The suite runs this with SCRIVANE_ENCODER=libavcodec.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/CodecListing.h"
#include "tests/wmruntime/Signals.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// What libavcodec's encoder itself makes of a format: its block size and codec bytes, or a failure.
bool EncoderWrites(const ListedFormat& format, int* blockAlign, std::vector<BYTE>* codecData) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = static_cast<int>(format.wave.nSamplesPerSec);
    av_channel_layout_default(&context->ch_layout, format.wave.nChannels);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = format.bitrate;
    const bool opened = avcodec_open2(context, codec, nullptr) == 0;
    if (opened) {
        *blockAlign = context->block_align;
        codecData->assign(context->extradata, context->extradata + context->extradata_size);
    }
    avcodec_free_context(&context);
    return opened;
}

TEST(LibavcodecReference, EveryFormatIsWhatTheEncoderWrites) {
    for (BOOL variable : {FALSE, TRUE}) {
        const std::vector<ListedFormat> formats = ListFormats(variable);
        ASSERT_FALSE(formats.empty());
        for (const ListedFormat& format : formats) {
            SCOPED_TRACE(testing::Message() << format.wave.nSamplesPerSec << " Hz, " << format.wave.nChannels
                                            << " channels, " << format.bitrate << " b/s");
            int blockAlign = 0;
            std::vector<BYTE> codecData;
            ASSERT_TRUE(EncoderWrites(format, &blockAlign, &codecData));
            EXPECT_EQ(format.wave.nBlockAlign, blockAlign);
            EXPECT_EQ(format.codecData, codecData);
        }
    }
}

const PcmInput kCdAudio = {44100, 2, 16};

void WritePcm(const std::string& path, const std::vector<uint8_t>& pcm) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());
}

FileRequest CdRequest(DWORD rate) {
    FileRequest request;
    request.profile.format = {false, rate, 44100, 2, 1};
    request.input = kCdAudio;
    return request;
}

class Quality : public testing::TestWithParam<DWORD> {};

// FFmpeg's file is judged at the lag where it lines up best, which is not 0: its decoder drops the first
// 2048 samples of the input. Ours is judged at lag 0.
TEST_P(Quality, SnrMatchesFfmpegsOwnEncoderAtTheSameBitrate) {
    const DWORD bitrate = GetParam();
    const Planar input = TonesAndPinkNoise(44100, 2, 5);
    const std::vector<uint8_t> pcm = ToPcm(input, 16, false);
    const std::string name = ScratchDirectory() + "/quality_" + std::to_string(bitrate);
    std::string step;
    ASSERT_EQ(WriteFile(name + ".wma", CdRequest(bitrate), pcm, &step), S_OK) << step;
    WritePcm(name + ".raw", pcm);
    ASSERT_TRUE(shell::Run("ffmpeg -nostdin -v error -y -f s16le -ar 44100 -ac 2 -i '" + name +
                           ".raw' -c:a wmav2 -b:a " + std::to_string(bitrate) + " '" + name +
                           "_ffmpeg.wma'"));

    std::string errors;
    const Planar ours = judge::Decode(name + ".wma", 2, &errors);
    EXPECT_EQ(errors, "");
    const Planar theirs = judge::Decode(name + "_ffmpeg.wma", 2, &errors);
    const int theirLag = judge::FindLag(input, theirs, 3000);
    const size_t length = input[0].size();
    const double ourSnr = judge::Snr(input, ours, 0, 0, length);
    // FFmpeg's decoding starts late and ends early; it is measured where it has audio.
    const size_t theirBegin = theirLag < 0 ? static_cast<size_t>(-theirLag) : 0;
    const size_t theirEnd = std::min(length, theirs[0].size() - std::max(theirLag, 0));
    const double theirSnr = judge::Snr(input, theirs, theirLag, theirBegin, theirEnd);
    std::cout << "[ measure  ] " << bitrate << " b/s: SNR " << ourSnr << " dB at lag 0 over all " << length
              << " samples; FFmpeg " << theirSnr << " dB at lag " << theirLag << ", " << theirs[0].size()
              << " samples decoded\n";
    EXPECT_GE(ourSnr, theirSnr - 0.3);
}

INSTANTIATE_TEST_SUITE_P(CdAudio, Quality, testing::Values(64000u, 128000u, 192000u));

} // namespace
