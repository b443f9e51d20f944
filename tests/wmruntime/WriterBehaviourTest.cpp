// SPDX-License-Identifier: LGPL-2.1-or-later
// What the writer and the profile objects answer when a caller gets things wrong or in an unusual order:
// every refusal is a clear result, 0xC00D002E (not ready) is kept for a writer that could take the sample
// later, and what was written stays a readable file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/linux/helpers/paths.h"
#include "tests/wmruntime/AsfInspector.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/Signals.h"
#include "tests/wmruntime/RuntimeClient.h"

namespace {

const PcmInput kCdAudio = {44100, 2, 16};

ProfileRequest CdProfile() {
    ProfileRequest request;
    request.format = {false, 128000, 44100, 2, 1};
    return request;
}

std::u16string WindowsName(const std::string& hostPath) {
    const std::string name = platform::WindowsPathFromHost(hostPath);
    return std::u16string(name.begin(), name.end());
}

ComPtr<IWMHeaderInfo> HeaderOf(IWMWriter* writer) {
    ComPtr<IWMHeaderInfo> header;
    writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(header.Receive()));
    return header;
}

// A writer with the CD audio profile and input, ready to begin writing into path.
ComPtr<IWMWriter> ConfiguredWriter(const std::string& path) {
    ComPtr<IWMWriter> writer = NewWriter();
    ComPtr<IWMProfile> profile = BuildProfile(CdProfile());
    EXPECT_TRUE(writer && profile);
    EXPECT_EQ(writer->SetProfile(profile.Get()), S_OK);
    EXPECT_EQ(SetPcmInput(writer.Get(), kCdAudio), S_OK);
    EXPECT_EQ(writer->SetOutputFilename(WindowsName(path).c_str()), S_OK);
    return writer;
}

HRESULT WriteOne(IWMWriter* writer, QWORD time, DWORD length) {
    ComPtr<INSSBuffer> sample;
    HRESULT hr = writer->AllocateSample(length, sample.Receive());
    return SUCCEEDED(hr) ? writer->WriteSample(0, time, 0, sample.Get()) : hr;
}

std::vector<uint8_t> DataObjectOf(const std::string& path) {
    AsfFacts facts;
    std::string problem;
    EXPECT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The data packets, after the data object's own 50 bytes (which hold the file's unique ID).
    return std::vector<uint8_t>(bytes.begin() + facts.headerSize + 50, bytes.end());
}

TEST(Profiles, KeepStreamsAsCopies) {
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(manager->CreateEmptyProfile(static_cast<WMT_VERSION>(0x12345), profile.Receive()),
              E_INVALIDARG);
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Receive()), S_OK);
    WMT_VERSION version;
    EXPECT_EQ(profile->GetVersion(&version), S_OK);
    EXPECT_EQ(version, WMT_VER_9_0);
    ComPtr<IWMStreamConfig> video;
    EXPECT_EQ(profile->CreateNewStream(WMMEDIATYPE_Video, video.Receive()), E_NOTIMPL);

    ComPtr<IWMStreamConfig> stream;
    ASSERT_EQ(profile->CreateNewStream(WMMEDIATYPE_Audio, stream.Receive()), S_OK);
    EXPECT_EQ(profile->AddStream(stream.Get()), NS_E_INVALID_STREAM) << "no number, no media type";
    ComPtr<IWMStreamConfig> format = FindFormat(manager.Get(), CdProfile().format);
    ASSERT_TRUE(format);
    ASSERT_EQ(format->SetStreamNumber(1), S_OK);
    ASSERT_EQ(format->SetStreamName(u"Audio Stream"), S_OK);
    ASSERT_EQ(format->SetBufferWindow(1500), S_OK);
    ASSERT_EQ(profile->AddStream(format.Get()), S_OK);
    EXPECT_EQ(profile->AddStream(format.Get()), NS_E_INVALID_STREAM) << "stream number 1 taken";
    // The profile holds what the configuration said when it was added.
    ASSERT_EQ(format->SetBufferWindow(9999), S_OK);
    ComPtr<IWMStreamConfig> kept;
    ASSERT_EQ(profile->GetStreamByNumber(1, kept.Receive()), S_OK);
    DWORD window = 0;
    EXPECT_EQ(kept->GetBufferWindow(&window), S_OK);
    EXPECT_EQ(window, 1500u);
    WCHAR name[32];
    WORD length = 4;
    EXPECT_EQ(kept->GetStreamName(name, &length), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(length, 13);
    EXPECT_EQ(kept->GetStreamName(name, &length), S_OK);
    EXPECT_EQ(std::u16string(name), u"Audio Stream");
}

TEST(Writer, RefusesWhatItCannotEncode) {
    ComPtr<IWMWriter> writer = NewWriter();
    DWORD count = 0;
    EXPECT_EQ(writer->GetInputCount(&count), NS_E_NOT_CONFIGURED);
    EXPECT_EQ(writer->BeginWriting(), NS_E_NOT_CONFIGURED);
    EXPECT_EQ(WriteOne(writer.Get(), 0, 4), NS_E_INVALID_REQUEST)
        << "a writer that is not writing is not 'late'";

    // A stream of WMA Professional, which this runtime has no codec for.
    ComPtr<IWMProfile> profile = BuildProfile(CdProfile());
    ComPtr<IWMStreamConfig> stream;
    ASSERT_EQ(profile->GetStreamByNumber(1, stream.Receive()), S_OK);
    ComPtr<IWMMediaProps> props;
    stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.Receive()));
    std::vector<WM_MEDIA_TYPE> area(4);
    DWORD size = static_cast<DWORD>(area.size() * sizeof(WM_MEDIA_TYPE));
    ASSERT_EQ(props->GetMediaType(area.data(), &size), S_OK);
    area[0].pbFormat[0] = 0x62;
    ASSERT_EQ(props->SetMediaType(area.data()), S_OK);
    ASSERT_EQ(profile->ReconfigStream(stream.Get()), S_OK);
    EXPECT_EQ(writer->SetProfile(profile.Get()), NS_E_AUDIO_CODEC_NOT_INSTALLED);
    // A block size the codec does not write.
    area[0].pbFormat[0] = 0x61;
    area[0].pbFormat[12] ^= 1;
    ASSERT_EQ(props->SetMediaType(area.data()), S_OK);
    ASSERT_EQ(profile->ReconfigStream(stream.Get()), S_OK);
    EXPECT_EQ(writer->SetProfile(profile.Get()), NS_E_INVALID_OUTPUT_FORMAT);

    ASSERT_EQ(writer->SetProfile(BuildProfile(CdProfile()).Get()), S_OK);
    EXPECT_EQ(writer->GetInputCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(writer->BeginWriting(), NS_E_NOT_CONFIGURED) << "no file name";
    const PcmInput refused[] = {
        {44100, 2, 20},                    // no such sample size
        {44100, 9, 16},                    // more channels than WAVEFORMATEXTENSIBLE masks name here
        {44100, 4, 16, false, true, 0x3F}, // a mask of six speakers for four channels
        {44100, 2, 16, true},              // 16-bit float
        {100, 2, 16},                      // no usable rate
    };
    for (const PcmInput& input : refused) {
        EXPECT_EQ(SetPcmInput(writer.Get(), input), NS_E_INVALID_INPUT_FORMAT)
            << input.sampleRate << " Hz " << input.channels << " channels " << input.bits << " bits";
    }
}

TEST(Writer, InputStartsAsSixteenBitPcmOfTheStream) {
    ComPtr<IWMWriter> writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(BuildProfile(CdProfile()).Get()), S_OK);
    ComPtr<IWMInputMediaProps> input;
    ASSERT_EQ(writer->GetInputProps(0, input.Receive()), S_OK);
    EXPECT_EQ(writer->GetInputProps(1, input.Receive()), E_INVALIDARG);
    ASSERT_EQ(writer->GetInputProps(0, input.Receive()), S_OK);
    std::vector<WM_MEDIA_TYPE> area(4);
    DWORD size = static_cast<DWORD>(area.size() * sizeof(WM_MEDIA_TYPE));
    ASSERT_EQ(input->GetMediaType(area.data(), &size), S_OK);
    EXPECT_EQ(area[0].subtype, WMMEDIASUBTYPE_PCM);
    WAVEFORMATEX wave;
    std::memcpy(&wave, area[0].pbFormat, sizeof(wave));
    EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.nSamplesPerSec, 44100u);
    EXPECT_EQ(wave.nChannels, 2);
    EXPECT_EQ(wave.wBitsPerSample, 16);
}

TEST(Writer, SampleTimesMustNotGoBack) {
    const std::string path = ScratchDirectory() + "/times.wma";
    ComPtr<IWMWriter> writer = ConfiguredWriter(path);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    EXPECT_EQ(WriteOne(writer.Get(), 200000, 17640), S_OK);
    EXPECT_EQ(WriteOne(writer.Get(), 200000, 4), S_OK) << "equal times are in order";
    EXPECT_EQ(WriteOne(writer.Get(), 100000, 17640), E_INVALIDARG);
    EXPECT_EQ(writer->WriteSample(1, 300000, 0, nullptr), E_POINTER);
    ComPtr<INSSBuffer> sample;
    ASSERT_EQ(writer->AllocateSample(4, sample.Receive()), S_OK);
    EXPECT_EQ(writer->WriteSample(1, 300000, 0, sample.Get()), E_INVALIDARG) << "input 1";
    EXPECT_EQ(writer->Flush(), S_OK);
    EXPECT_EQ(writer->EndWriting(), S_OK);
    EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
    std::string errors;
    EXPECT_GE(judge::Decode(path, 2, &errors)[0].size(), 4410u + 1u);
    EXPECT_EQ(errors, "");
}

TEST(Writer, AttributesBelongToTheFileAndComeBeforeWriting) {
    const std::string path = ScratchDirectory() + "/attributes.wma";
    ComPtr<IWMWriter> writer = ConfiguredWriter(path);
    ComPtr<IWMHeaderInfo> header = HeaderOf(writer.Get());
    ASSERT_TRUE(header);
    const DWORD one = 1;
    const GUID guid = {};
    EXPECT_EQ(header->SetAttribute(0, g_wszWMUse_DRM, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&one), 2),
              E_INVALIDARG);
    EXPECT_EQ(header->SetAttribute(0, u"Some GUID", WMT_TYPE_GUID, reinterpret_cast<const BYTE*>(&guid), 16),
              E_INVALIDARG);
    EXPECT_EQ(header->SetAttribute(1, g_wszWMUse_DRM, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&one), 4),
              E_NOTIMPL);
    // The writer states what it computes from the file, as the platform's writer does.
    const QWORD hours = 36000000000ull;
    for (const WCHAR* computed :
         {u"Duration", u"Bitrate", u"FileSize", u"Seekable", u"IsVBR", u"Broadcast", u"NumberOfFrames"}) {
        EXPECT_EQ(header->SetAttribute(0, computed, WMT_TYPE_QWORD, reinterpret_cast<const BYTE*>(&hours), 8),
                  NS_E_ATTRIBUTE_READ_ONLY);
    }
    EXPECT_EQ(
        header->SetAttribute(0, u"Title", WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(u"Orvell"), 14),
        S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    EXPECT_EQ(header->SetAttribute(0, g_wszWMUse_DRM, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&one), 4),
              NS_E_INVALID_REQUEST);
    EXPECT_EQ(writer->SetProfile(BuildProfile(CdProfile()).Get()), NS_E_INVALID_REQUEST);
    EXPECT_EQ(SetPcmInput(writer.Get(), kCdAudio), NS_E_INVALID_REQUEST);
    ASSERT_EQ(writer->EndWriting(), S_OK);
    EXPECT_EQ(judge::ProbeEntries(path)["format.TAG:title"], "Orvell") << "the content description's title";
}

HRESULT SetString(IWMHeaderInfo* header, const char16_t* name, const std::u16string& value) {
    return header->SetAttribute(0, name, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<WORD>((value.size() + 1) * 2));
}

HRESULT SetPicture(IWMHeaderInfo* header, const std::u16string& mimeType, std::vector<BYTE>& data) {
    std::u16string type = mimeType;
    std::u16string description = u"Front";
    WM_PICTURE picture = {&type[0], 3, &description[0], static_cast<DWORD>(data.size()), data.data()};
    return header->SetAttribute(0, g_wszWMPicture, WMT_TYPE_BINARY, reinterpret_cast<const BYTE*>(&picture),
                                sizeof(picture));
}

// The five strings of the content description there, the rest typed in the extended one, and FFmpeg reads
// every one of them, the picture as an attached picture with its bytes.
TEST(Writer, TagsGoWherePlayersLookForThem) {
    const std::string path = ScratchDirectory() + "/tags.wma";
    ComPtr<IWMWriter> writer = ConfiguredWriter(path);
    ComPtr<IWMHeaderInfo> header = HeaderOf(writer.Get());
    ASSERT_TRUE(header);
    struct Tag {
        const char16_t* name;
        std::u16string value;
        const char* probed; // ffprobe's name for it; FFmpeg shows no rating
    };
    const Tag tags[] = {
        {g_wszWMTitle, u"Scrivane", "title"},
        {g_wszWMAuthor, u"Orvell", "artist"},
        {g_wszWMCopyright, u"(c) Orvell", "copyright"},
        {g_wszWMDescription, u"Take 2", "comment"},
        {g_wszWMRating, u"PG", nullptr},
        {g_wszWMAlbumTitle, u"Tapes", "album"},
        {g_wszWMAlbumArtist, u"The Orvells", "album_artist"},
        {g_wszWMYear, u"1987", "WM/Year"},
        {g_wszWMGenre, u"Folk", "genre"},
        {g_wszWMComposer, u"A. Orvell", "composer"},
    };
    for (const Tag& tag : tags) {
        ASSERT_EQ(SetString(header.Get(), tag.name, tag.value), S_OK);
    }
    const DWORD track = 7;
    ASSERT_EQ(
        header->SetAttribute(0, g_wszWMTrackNumber, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&track), 4),
        S_OK);
    const std::string cover = ScratchDirectory() + "/cover.jpg";
    ASSERT_TRUE(shell::Run("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=16x16 -frames:v 1 '" +
                           cover + "'"));
    std::ifstream made(cover, std::ios::binary);
    std::vector<BYTE> jpeg((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
    ASSERT_EQ(SetPicture(header.Get(), u"image/jpeg", jpeg), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    ASSERT_EQ(WriteSamples(writer.Get(), ToPcm(Tones(44100, 2, 1, {440.0}, 0.3), 16, false), 17640, 176400),
              S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    EXPECT_EQ(facts.contentDescription,
              (std::map<std::u16string, std::u16string>{{u"Title", u"Scrivane"},
                                                        {u"Author", u"Orvell"},
                                                        {u"Copyright", u"(c) Orvell"},
                                                        {u"Description", u"Take 2"},
                                                        {u"Rating", u"PG"}}));
    EXPECT_EQ(facts.descriptors.count(u"Title"), 0u) << "one place for each";
    EXPECT_EQ(facts.descriptors[u"WM/AlbumTitle"].type, 0);
    EXPECT_EQ(facts.descriptors[u"WM/TrackNumber"].type, 3);
    EXPECT_EQ(facts.descriptors[u"WM/TrackNumber"].value, (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(facts.descriptors[u"WM/Picture"].type, 1);

    std::map<std::string, std::string> probe = judge::ProbeEntries(path);
    for (const Tag& tag : tags) {
        if (!tag.probed) {
            continue;
        }
        EXPECT_EQ(probe[std::string("format.TAG:") + tag.probed],
                  std::string(tag.value.begin(), tag.value.end()))
            << tag.probed;
    }
    EXPECT_EQ(probe["format.TAG:track"], "7");
    const std::string picture = ScratchDirectory() + "/copied.jpg";
    EXPECT_TRUE(shell::Run("ffmpeg -nostdin -v error -y -i '" + path + "' -map 0:v -c copy -f image2 '" +
                           picture + "'"));
    std::ifstream copied(picture, std::ios::binary);
    EXPECT_EQ(std::vector<BYTE>((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>()),
              jpeg);
}

// A cover beyond the 64 KB of a descriptor, through IWMHeaderInfo3::AddAttribute: the header extension's
// Metadata Library holds it, and the file stays one FFmpeg reads.
TEST(Writer, ALargeCoverGoesInTheMetadataLibrary) {
    const std::string path = ScratchDirectory() + "/large-cover.wma";
    ComPtr<IWMWriter> writer = ConfiguredWriter(path);
    ComPtr<IWMHeaderInfo3> header;
    ASSERT_EQ(writer->QueryInterface(IID_IWMHeaderInfo3, reinterpret_cast<void**>(header.Receive())), S_OK);
    const std::string cover = ScratchDirectory() + "/large-cover.jpg";
    ASSERT_TRUE(shell::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x960 -frames:v 1 -q:v 1 '" +
                           cover + "'"));
    std::ifstream made(cover, std::ios::binary);
    std::vector<BYTE> jpeg((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
    ASSERT_GT(jpeg.size(), 0x10000u);
    std::u16string mimeType = u"image/jpeg", description = u"";
    WM_PICTURE picture = {&mimeType[0], 3, &description[0], static_cast<DWORD>(jpeg.size()), jpeg.data()};
    WORD index = 0xFFFF;
    EXPECT_EQ(header->AddAttribute(0, g_wszWMPicture, &index, WMT_TYPE_BINARY, 1,
                                   reinterpret_cast<const BYTE*>(&picture), sizeof(picture)),
              E_INVALIDARG)
        << "language 0 only";
    ASSERT_EQ(header->AddAttribute(0, g_wszWMPicture, &index, WMT_TYPE_BINARY, 0,
                                   reinterpret_cast<const BYTE*>(&picture), sizeof(picture)),
              S_OK);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(SetString(header.Get(), g_wszWMTitle, u"Big"), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    ASSERT_EQ(WriteSamples(writer.Get(), ToPcm(Tones(44100, 2, 1, {440.0}, 0.3), 16, false), 17640, 176400),
              S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    EXPECT_EQ(facts.descriptors.count(u"WM/Picture"), 0u) << "too long for a descriptor";
    ASSERT_EQ(facts.library.count(u"WM/Picture"), 1u);
    EXPECT_EQ(facts.library[u"WM/Picture"].type, 1);
    // The record: front cover (3), the data's length, the MIME type and an empty description, the data.
    std::vector<BYTE> record = {3};
    for (int shift = 0; shift < 32; shift += 8) {
        record.push_back(BYTE(jpeg.size() >> shift));
    }
    for (char16_t c : std::u16string(u"image/jpeg")) {
        record.push_back(BYTE(c));
        record.push_back(0);
    }
    record.insert(record.end(), {0, 0, 0, 0});
    record.insert(record.end(), jpeg.begin(), jpeg.end());
    EXPECT_TRUE(facts.library[u"WM/Picture"].value == record);
    // FFmpeg reads the file with its library; it shows no picture from there.
    EXPECT_EQ(judge::ProbeEntries(path)["format.TAG:title"], "Big");
}

// Every length and count of the header is a 16-bit field of bytes (8 bits for a language tag): a longer
// name, tag or value is refused when it is set, never written cut short.
TEST(Writer, RefusesWhatTheHeaderFieldsCannotHold) {
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ComPtr<IWMStreamConfig> format = FindFormat(manager.Get(), CdProfile().format);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->SetStreamName(std::u16string(32766, u'n').c_str()), S_OK);
    EXPECT_EQ(format->SetStreamName(std::u16string(32767, u'n').c_str()), E_INVALIDARG);
    EXPECT_EQ(format->SetStreamName(std::u16string(32768, u'n').c_str()), E_INVALIDARG);
    ComPtr<IWMStreamConfig3> languages;
    ASSERT_EQ(format->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(languages.Receive())),
              S_OK);
    EXPECT_EQ(languages->SetLanguage(&std::u16string(126, u'x')[0]), S_OK);
    EXPECT_EQ(languages->SetLanguage(&std::u16string(127, u'x')[0]), E_INVALIDARG);

    ComPtr<IWMWriter> writer = ConfiguredWriter(ScratchDirectory() + "/fields.wma");
    ComPtr<IWMHeaderInfo> header = HeaderOf(writer.Get());
    ASSERT_TRUE(header);
    EXPECT_EQ(SetString(header.Get(), std::u16string(32766, u'n').c_str(), u"x"), S_OK);
    EXPECT_EQ(SetString(header.Get(), std::u16string(32767, u'n').c_str(), u"x"), E_INVALIDARG);
    // The picture's record (type, length, the two strings, the data) is one descriptor value.
    std::vector<BYTE> largest(0xFFFF - 5 - 22 - 12, 1);
    EXPECT_EQ(SetPicture(header.Get(), u"image/jpeg", largest), S_OK);
    std::vector<BYTE> tooLarge(largest.size() + 1, 1);
    EXPECT_EQ(SetPicture(header.Get(), u"image/jpeg", tooLarge), E_INVALIDARG);
    std::vector<BYTE> none;
    EXPECT_EQ(SetPicture(header.Get(), u"image/jpeg", none), E_INVALIDARG);
    EXPECT_EQ(header->SetAttribute(0, g_wszWMPicture, WMT_TYPE_BINARY, largest.data(), 5), E_INVALIDARG)
        << "not a WM_PICTURE";
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);
    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(ScratchDirectory() + "/fields.wma", &facts, &problem)) << problem;
    EXPECT_EQ(facts.descriptors[std::u16string(32766, u'n')].value.size(), 4u);
    EXPECT_EQ(facts.descriptors[u"WM/Picture"].value.size(), 0xFFFFu);
}

TEST(Writer, SamplesSplitInsideFramesMakeTheSameFile) {
    const std::vector<uint8_t> pcm = ToPcm(TonesAndPinkNoise(44100, 2, 1), 16, false);
    const std::string whole = ScratchDirectory() + "/whole.wma";
    const std::string split = ScratchDirectory() + "/split.wma";
    for (const auto& [path, chunk] :
         {std::make_pair(whole, size_t(17640)), std::make_pair(split, size_t(1001))}) {
        ComPtr<IWMWriter> writer = ConfiguredWriter(path);
        ASSERT_EQ(writer->BeginWriting(), S_OK);
        ASSERT_EQ(WriteSamples(writer.Get(), pcm, chunk, 176400), S_OK);
        ASSERT_EQ(writer->EndWriting(), S_OK);
    }
    EXPECT_EQ(DataObjectOf(whole), DataObjectOf(split));
}

TEST(Writer, WritesOneFileAfterAnother) {
    const std::vector<uint8_t> pcm = ToPcm(Tones(44100, 2, 1, {440.0}, 0.3), 16, false);
    ComPtr<IWMWriter> writer = ConfiguredWriter(ScratchDirectory() + "/first.wma");
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    ASSERT_EQ(WriteSamples(writer.Get(), pcm, 17640, 176400), S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);
    ASSERT_EQ(writer->SetOutputFilename(WindowsName(ScratchDirectory() + "/second.wma").c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    ASSERT_EQ(WriteSamples(writer.Get(), pcm, 17640, 176400), S_OK) << "sample times start again at 0";
    ASSERT_EQ(writer->EndWriting(), S_OK);
    EXPECT_EQ(DataObjectOf(ScratchDirectory() + "/first.wma"),
              DataObjectOf(ScratchDirectory() + "/second.wma"));
}

// The stream's buffer window is the file's preroll, and no packet holds more audio than the window.
TEST(Writer, BufferWindowAndLanguageReachTheFile) {
    const std::string path = ScratchDirectory() + "/window.wma";
    FileRequest request;
    request.profile = CdProfile();
    request.profile.bufferWindow = 200;
    request.profile.language = u"de-de";
    request.input = kCdAudio;
    std::string step;
    ASSERT_EQ(WriteFile(path, request, ToPcm(Tones(44100, 2, 2, {440.0}, 0.3), 16, false), &step), S_OK)
        << step;
    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    EXPECT_EQ(facts.preroll, 200u);
    EXPECT_EQ(facts.bufferSize, 200u);
    ASSERT_EQ(facts.languages.size(), 1u);
    EXPECT_EQ(facts.languages[0], u"de-de");
    const double packetSeconds = (facts.maxPacketSize - 28) * 8.0 / 128000;
    EXPECT_LE(packetSeconds, 0.2);
    std::map<std::string, std::string> probe = judge::ProbeEntries(path);
    EXPECT_EQ(probe["TAG:language"], "ger");
    EXPECT_NEAR(std::stod(probe["format.duration"]), 2.0, 0.002);
}

TEST(Writer, AFileWithoutAudioIsStillAFile) {
    const std::string path = ScratchDirectory() + "/empty.wma";
    ComPtr<IWMWriter> writer = ConfiguredWriter(path);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);
    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    EXPECT_EQ(facts.dataPackets, 0u);
    EXPECT_EQ(facts.flags, 2u);
    EXPECT_EQ(judge::ProbeEntries(path)["codec_name"], "wmav2");
}

TEST(Writer, FileThatCannotBeCreated) {
    const std::string directory = ScratchDirectory() + "/locked";
    std::filesystem::create_directory(directory);
    std::filesystem::permissions(directory,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        std::string path;
        HRESULT expected;
    } cases[] = {
        {ScratchDirectory() + "/missing/file.wma", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {ScratchDirectory(), E_ACCESSDENIED},
    };
    for (const Case& test : cases) {
        ComPtr<IWMWriter> writer = ConfiguredWriter(test.path);
        EXPECT_EQ(writer->BeginWriting(), test.expected) << test.path;
        EXPECT_EQ(WriteOne(writer.Get(), 0, 4), NS_E_INVALID_REQUEST);
    }
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
}

TEST(Writer, RefusesADrmCertificate) {
    typedef HRESULT(WINAPI * CreateWriterFunction)(IUnknown*, IWMWriter**);
    const auto create = reinterpret_cast<CreateWriterFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(LoadLibraryA("wmvcore.dll"), "WMCreateWriter")));
    ASSERT_NE(create, nullptr);
    ComPtr<IWMProfileManager> someObject = NewProfileManager();
    IWMWriter* writer = reinterpret_cast<IWMWriter*>(1);
    EXPECT_EQ(create(someObject.Get(), &writer), E_NOTIMPL);
    EXPECT_EQ(writer, nullptr);
    FreeLibrary(GetModuleHandleA("wmvcore.dll"));
}

} // namespace
