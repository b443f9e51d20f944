// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter's descriptive attributes: which values they take and refuse, the runtime's read-back rule with
// its size queries, replacing in place, a picture copied whole when it is set, and the 32-bit lengths of
// IWMHeaderInfo3 with what the 16-bit getters say of such a value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoding/HeaderAttributes.h"
#include "platform/WmContract.h"

namespace {

typedef std::basic_string<WCHAR> Text;

// A string value: its UTF-16 units and the terminator.
std::vector<BYTE> StringValue(const Text& text) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(WCHAR));
}

struct SetCase {
    const char* name;
    const WCHAR* attribute;
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> value;
    HRESULT result;
};

class SetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetTest, TakesWhatTheTypeSays) {
    const SetCase& c = GetParam();
    HeaderAttributes attributes;
    EXPECT_EQ(attributes.Set(c.attribute, c.type, c.value.empty() ? nullptr : c.value.data(),
                             static_cast<WORD>(c.value.size())),
              c.result);
    EXPECT_EQ(attributes.Count(), SUCCEEDED(c.result) ? 1 : 0) << "a refused value is not kept";
}

const WMT_ATTR_DATATYPE kNoType = static_cast<WMT_ATTR_DATATYPE>(7);

INSTANTIATE_TEST_SUITE_P(
    Values, SetTest,
    ::testing::Values(
        SetCase{"String", WIDE("Title"), WMT_TYPE_STRING, StringValue(WIDE("Orvell")), S_OK},
        SetCase{"EmptyString", WIDE("Title"), WMT_TYPE_STRING, StringValue(WIDE("")), S_OK},
        SetCase{"StringWithoutTerminator", WIDE("Title"), WMT_TYPE_STRING, {'a', 0, 'b', 0}, E_INVALIDARG},
        SetCase{"HalfACharacter", WIDE("Title"), WMT_TYPE_STRING, {'a', 0, 0}, E_INVALIDARG},
        SetCase{"NoString", WIDE("Title"), WMT_TYPE_STRING, {}, E_INVALIDARG},
        SetCase{"Dword", WIDE("WM/TrackNumber"), WMT_TYPE_DWORD, {7, 0, 0, 0}, S_OK},
        SetCase{"ShortDword", WIDE("WM/TrackNumber"), WMT_TYPE_DWORD, {7, 0}, E_INVALIDARG},
        SetCase{"MissingDword", WIDE("WM/TrackNumber"), WMT_TYPE_DWORD, {}, E_INVALIDARG},
        SetCase{"Bool", WIDE("WM/IsCompilation"), WMT_TYPE_BOOL, {1, 0, 0, 0}, S_OK},
        SetCase{"Qword", WIDE("WM/EncodingTime"), WMT_TYPE_QWORD, std::vector<BYTE>(8, 1), S_OK},
        SetCase{"Word", WIDE("WM/Shared"), WMT_TYPE_WORD, {1, 0}, S_OK},
        SetCase{"WideWord", WIDE("WM/Shared"), WMT_TYPE_WORD, {1, 0, 0, 0}, E_INVALIDARG},
        SetCase{"Binary", WIDE("WM/MCDI"), WMT_TYPE_BINARY, {1, 2, 3}, S_OK},
        SetCase{"EmptyBinary", WIDE("WM/MCDI"), WMT_TYPE_BINARY, {}, S_OK},
        // The file's descriptions hold no GUID.
        SetCase{"Guid", WIDE("WM/MediaClassPrimaryID"), WMT_TYPE_GUID, std::vector<BYTE>(16, 1),
                E_INVALIDARG},
        SetCase{"NoType", WIDE("Title"), kNoType, {1, 0, 0, 0}, E_INVALIDARG},
        SetCase{"EmptyName", WIDE(""), WMT_TYPE_DWORD, {1, 0, 0, 0}, E_INVALIDARG},
        // The encoder settings mark a file for DRM.
        SetCase{"UseDrm", WIDE("Use_DRM"), WMT_TYPE_BOOL, {1, 0, 0, 0}, NS_E_ATTRIBUTE_NOT_ALLOWED},
        SetCase{"DrmFlags", WIDE("DRM_Flags"), WMT_TYPE_DWORD, {11, 0, 0, 0}, NS_E_ATTRIBUTE_NOT_ALLOWED},
        SetCase{"DrmLevel", WIDE("DRM_Level"), WMT_TYPE_DWORD, {150, 0, 0, 0}, NS_E_ATTRIBUTE_NOT_ALLOWED},
        // What the writer computes from the file is its own to state.
        SetCase{"Duration", WIDE("Duration"), WMT_TYPE_QWORD, std::vector<BYTE>(8, 1),
                NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"Bitrate", WIDE("Bitrate"), WMT_TYPE_DWORD, {1, 0, 0, 0}, NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"FileSize", WIDE("FileSize"), WMT_TYPE_QWORD, std::vector<BYTE>(8, 1),
                NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"Seekable", WIDE("Seekable"), WMT_TYPE_BOOL, {1, 0, 0, 0}, NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"IsVBR", WIDE("IsVBR"), WMT_TYPE_BOOL, {1, 0, 0, 0}, NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"Broadcast", WIDE("Broadcast"), WMT_TYPE_BOOL, {1, 0, 0, 0}, NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"NumberOfFrames", WIDE("NumberOfFrames"), WMT_TYPE_QWORD, std::vector<BYTE>(8, 1),
                NS_E_ATTRIBUTE_READ_ONLY},
        SetCase{"DurationOfAnother", WIDE("WM/Duration"), WMT_TYPE_DWORD, {1, 0, 0, 0}, S_OK},
        SetCase{"PictureBytes", WIDE("WM/Picture"), WMT_TYPE_BINARY, {3, 0, 0, 0, 0}, E_INVALIDARG}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST(HeaderAttributes, NamesAreLimitedTo1024Characters) {
    HeaderAttributes attributes;
    const DWORD one = 1;
    const BYTE* value = reinterpret_cast<const BYTE*>(&one);
    EXPECT_EQ(attributes.Set(Text(1024, 'n').c_str(), WMT_TYPE_DWORD, value, 4), S_OK);
    EXPECT_EQ(attributes.Set(Text(1025, 'n').c_str(), WMT_TYPE_DWORD, value, 4), E_INVALIDARG);
    EXPECT_EQ(attributes.Set(nullptr, WMT_TYPE_DWORD, value, 4), E_INVALIDARG);
    EXPECT_EQ(attributes.Count(), 1);
}

TEST(HeaderAttributes, ReadsBackByTheSizeQueryRule) {
    HeaderAttributes attributes;
    const std::vector<BYTE> title = StringValue(WIDE("Orvell"));
    ASSERT_EQ(attributes.Set(WIDE("Title"), WMT_TYPE_STRING, title.data(), 14), S_OK);

    WORD nameLength = 0;
    WORD length = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    ASSERT_EQ(attributes.GetByIndex(0, nullptr, &nameLength, &type, nullptr, &length), S_OK);
    EXPECT_EQ(nameLength, 6) << "characters with the terminator";
    EXPECT_EQ(length, 14) << "bytes";
    EXPECT_EQ(type, WMT_TYPE_STRING);

    WCHAR name[6];
    BYTE value[14];
    nameLength = 5;
    length = 14;
    EXPECT_EQ(attributes.GetByIndex(0, name, &nameLength, &type, value, &length), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(nameLength, 6);
    length = 13;
    EXPECT_EQ(attributes.GetByName(WIDE("Title"), &type, value, &length), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(length, 14);

    nameLength = 6;
    ASSERT_EQ(attributes.GetByIndex(0, name, &nameLength, &type, value, &length), S_OK);
    EXPECT_EQ(Text(name), Text(WIDE("Title")));
    EXPECT_EQ(std::vector<BYTE>(value, value + 14), title);

    EXPECT_EQ(attributes.GetByIndex(1, nullptr, &nameLength, &type, nullptr, &length), E_INVALIDARG);
    EXPECT_EQ(attributes.GetByName(WIDE("Author"), &type, nullptr, &length), ASF_E_NOTFOUND);
    EXPECT_EQ(attributes.GetByName(WIDE("Title"), nullptr, nullptr, &length), E_POINTER);
    EXPECT_EQ(attributes.GetByIndex(0, nullptr, nullptr, &type, nullptr, &length), E_POINTER);
}

TEST(HeaderAttributes, ASecondValueReplacesTheFirstInItsPlace) {
    HeaderAttributes attributes;
    const DWORD values[] = {1, 2, 3};
    ASSERT_EQ(
        attributes.Set(WIDE("WM/TrackNumber"), WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&values[0]), 4),
        S_OK);
    ASSERT_EQ(attributes.Set(WIDE("WM/Year"), WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&values[1]), 4),
              S_OK);
    ASSERT_EQ(
        attributes.Set(WIDE("WM/TrackNumber"), WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&values[2]), 4),
        S_OK);
    ASSERT_EQ(attributes.Count(), 2);
    WCHAR name[32];
    WORD nameLength = 32;
    DWORD value = 0;
    WORD length = 4;
    WMT_ATTR_DATATYPE type;
    ASSERT_EQ(attributes.GetByIndex(0, name, &nameLength, &type, reinterpret_cast<BYTE*>(&value), &length),
              S_OK);
    EXPECT_EQ(Text(name), Text(WIDE("WM/TrackNumber")));
    EXPECT_EQ(value, 3u);
}

// The parts an application's structure points at are copied when it is set; reading back gives a structure
// that points into the caller's own buffer.
TEST(HeaderAttributes, APictureIsCopiedWholeAndReadsBackIntoOneBuffer) {
    Text mimeType = WIDE("image/png");
    Text description = WIDE("Cover");
    std::vector<BYTE> data = {0x89, 'P', 'N', 'G', 1, 2, 3};
    WM_PICTURE picture = {&mimeType[0], 3, &description[0], static_cast<DWORD>(data.size()), data.data()};
    HeaderAttributes attributes;
    ASSERT_EQ(attributes.Set(WIDE("WM/Picture"), WMT_TYPE_BINARY, reinterpret_cast<const BYTE*>(&picture),
                             sizeof(picture)),
              S_OK);
    mimeType.assign(mimeType.size(), 'x');
    description.assign(description.size(), 'x');
    data.assign(data.size(), 0);

    WMT_ATTR_DATATYPE type;
    WORD length = 0;
    ASSERT_EQ(attributes.GetByName(WIDE("WM/Picture"), &type, nullptr, &length), S_OK);
    EXPECT_EQ(type, WMT_TYPE_BINARY);
    EXPECT_EQ(length, sizeof(WM_PICTURE) + 20 + 12 + 7);
    std::vector<BYTE> buffer(length);
    ASSERT_EQ(attributes.GetByName(WIDE("WM/Picture"), &type, buffer.data(), &length), S_OK);
    WM_PICTURE read;
    std::memcpy(&read, buffer.data(), sizeof(read));
    EXPECT_EQ(Text(read.pwszMIMEType), Text(WIDE("image/png")));
    EXPECT_EQ(Text(read.pwszDescription), Text(WIDE("Cover")));
    EXPECT_EQ(read.bPictureType, 3);
    ASSERT_EQ(read.dwDataLen, 7u);
    EXPECT_EQ(std::vector<BYTE>(read.pbData, read.pbData + 7),
              (std::vector<BYTE>{0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_GE(read.pbData, buffer.data());
    EXPECT_LE(read.pbData + 7, buffer.data() + buffer.size());
}

struct PictureCase {
    const char* name;
    bool mimeType;
    bool description;
    DWORD dataLength; // 0: no data
    HRESULT result;
};

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, NeedsATypeAndDataThatReadBackInOneValue) {
    const PictureCase& c = GetParam();
    Text mimeType = WIDE("image/jpeg");
    std::vector<BYTE> data(c.dataLength, 0xAB);
    WM_PICTURE picture = {c.mimeType ? &mimeType[0] : nullptr, 3, nullptr, c.dataLength,
                          c.dataLength != 0 ? data.data() : nullptr};
    Text description = WIDE("Front");
    if (c.description) {
        picture.pwszDescription = &description[0];
    }
    HeaderAttributes attributes;
    EXPECT_EQ(attributes.Set(WIDE("WM/Picture"), WMT_TYPE_BINARY, reinterpret_cast<const BYTE*>(&picture),
                             sizeof(picture)),
              c.result);
}

// The whole value read back, structure and parts, must fit the interface's 16-bit length.
const DWORD kLargestData = 0xFFFF - sizeof(WM_PICTURE) - 22 - 2;

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureTest,
    ::testing::Values(PictureCase{"Plain", true, true, 100, S_OK},
                      PictureCase{"WithoutDescription", true, false, 100, S_OK},
                      PictureCase{"WithoutMimeType", false, true, 100, E_INVALIDARG},
                      PictureCase{"WithoutData", true, true, 0, E_INVALIDARG},
                      PictureCase{"LargestThatReadsBack", true, false, kLargestData, S_OK},
                      PictureCase{"OneByteMore", true, false, kLargestData + 1, E_INVALIDARG}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// The picture record as the file holds it: type, data length, MIME type, description, data.
std::vector<BYTE> PictureRecord(const Text& mimeType, const Text& description, DWORD claimedLength,
                                const std::vector<BYTE>& data) {
    std::vector<BYTE> record = {3};
    for (int shift = 0; shift < 32; shift += 8) {
        record.push_back(static_cast<BYTE>(claimedLength >> shift));
    }
    for (const Text* text : {&mimeType, &description}) {
        const std::vector<BYTE> bytes = StringValue(*text);
        record.insert(record.end(), bytes.begin(), bytes.end());
    }
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

struct RecordCase {
    const char* name;
    std::vector<BYTE> record;
    HRESULT result;
};

class PictureRecordTest : public ::testing::TestWithParam<RecordCase> {};

// A record is taken when its parts add up, and reads back as it was given.
TEST_P(PictureRecordTest, AddsUpToItsLength) {
    const RecordCase& c = GetParam();
    HeaderAttributes attributes;
    ASSERT_EQ(attributes.Set(WIDE("WM/Picture"), WMT_TYPE_BINARY, c.record.data(),
                             static_cast<WORD>(c.record.size())),
              c.result);
    if (FAILED(c.result)) {
        return;
    }
    std::vector<BYTE> read(c.record.size());
    WORD length = static_cast<WORD>(read.size());
    WMT_ATTR_DATATYPE type;
    ASSERT_EQ(attributes.GetByName(WIDE("WM/Picture"), &type, read.data(), &length), S_OK);
    EXPECT_EQ(read, c.record);
}

const std::vector<BYTE> kData = {0xFF, 0xD8, 0xFF, 0xD9};

std::vector<BYTE> WithoutLastByte(std::vector<BYTE> bytes) {
    bytes.pop_back();
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Records, PictureRecordTest,
    ::testing::Values(
        RecordCase{"Whole", PictureRecord(WIDE("image/jpeg"), WIDE("Cover"), 4, kData), S_OK},
        RecordCase{"NoDescription", PictureRecord(WIDE("image/png"), WIDE(""), 4, kData), S_OK},
        RecordCase{"DataShorterThanSaid", PictureRecord(WIDE("image/jpeg"), WIDE(""), 5, kData),
                   E_INVALIDARG},
        RecordCase{"DataLongerThanSaid", PictureRecord(WIDE("image/jpeg"), WIDE(""), 3, kData), E_INVALIDARG},
        RecordCase{"NoMimeType", PictureRecord(WIDE(""), WIDE("Cover"), 4, kData), E_INVALIDARG},
        RecordCase{"NoData", PictureRecord(WIDE("image/jpeg"), WIDE(""), 0, {}), E_INVALIDARG},
        RecordCase{"UnterminatedText", WithoutLastByte(PictureRecord(WIDE("image/jpeg"), WIDE(""), 0, {})),
                   E_INVALIDARG}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Values beyond 64 KB come with a 32-bit length, in language 0; the 16-bit getters cannot tell such a value's
// length and refuse it, the 32-bit getter reads it back.
TEST(HeaderAttributes, AddTakesValuesBeyond64KBInLanguageZero) {
    Text mimeType = WIDE("image/jpeg");
    std::vector<BYTE> cover(3 << 20, 0xAB);
    WM_PICTURE picture = {&mimeType[0], 3, nullptr, static_cast<DWORD>(cover.size()), cover.data()};
    const std::vector<BYTE> record =
        PictureRecord(WIDE("image/png"), WIDE(""), 70000, std::vector<BYTE>(70000, 1));
    const std::vector<BYTE> lyrics = StringValue(Text(40000, 'l'));
    const std::vector<BYTE> tooLong(kMaxLargeAttributeBytes + 1, 0);
    const struct {
        const char* what;
        const WCHAR* name;
        WORD language;
        const BYTE* value;
        DWORD length;
        HRESULT result;
    } cases[] = {
        {"a 3 MB picture structure", WIDE("WM/Picture"), 0, reinterpret_cast<const BYTE*>(&picture),
         sizeof(picture), S_OK},
        {"a 70 KB picture record", WIDE("WM/Picture"), 0, record.data(), DWORD(record.size()), S_OK},
        {"an 80 KB string", WIDE("WM/Lyrics"), 0, lyrics.data(), DWORD(lyrics.size()), S_OK},
        {"a language the file does not list", WIDE("WM/Lyrics"), 1, lyrics.data(), DWORD(lyrics.size()),
         E_INVALIDARG},
        {"over 64 MiB", WIDE("WM/MCDI"), 0, tooLong.data(), DWORD(tooLong.size()), E_INVALIDARG},
        {"a computed attribute", WIDE("Duration"), 0, tooLong.data(), 8, NS_E_ATTRIBUTE_READ_ONLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderAttributes attributes;
        WORD index = 7;
        ASSERT_EQ(attributes.Add(c.name, c.language, WMT_TYPE_BINARY, c.value, c.length, &index), c.result);
        if (FAILED(c.result)) {
            EXPECT_EQ(attributes.Count(), 0);
            continue;
        }
        EXPECT_EQ(index, 0);
        WMT_ATTR_DATATYPE type;
        WORD shortLength = 0;
        EXPECT_EQ(attributes.GetByName(c.name, &type, nullptr, &shortLength), NS_E_INVALID_REQUEST);
        WORD nameLength = 0;
        EXPECT_EQ(attributes.GetByIndex(0, nullptr, &nameLength, &type, nullptr, &shortLength),
                  NS_E_INVALID_REQUEST);
        DWORD length = 0;
        WORD language = 9;
        ASSERT_EQ(attributes.GetByIndexEx(0, nullptr, &nameLength, &type, &language, nullptr, &length), S_OK);
        EXPECT_EQ(language, 0);
        std::vector<BYTE> read(length);
        ASSERT_EQ(attributes.GetByIndexEx(0, nullptr, &nameLength, &type, nullptr, read.data(), &length),
                  S_OK);
        if (c.value != reinterpret_cast<const BYTE*>(&picture)) {
            EXPECT_TRUE(read == std::vector<BYTE>(c.value, c.value + c.length))
                << "the value as it was given";
            continue;
        }
        WM_PICTURE back;
        std::memcpy(&back, read.data(), sizeof(back));
        ASSERT_EQ(back.dwDataLen, cover.size());
        EXPECT_TRUE(std::vector<BYTE>(back.pbData, back.pbData + back.dwDataLen) == cover);
        EXPECT_EQ(Text(back.pwszMIMEType), mimeType);
    }
    // SetAttribute's own limit stays: the parts read back in one 16-bit length.
    HeaderAttributes attributes;
    EXPECT_EQ(attributes.Set(WIDE("WM/Picture"), WMT_TYPE_BINARY, reinterpret_cast<const BYTE*>(&picture),
                             sizeof(picture)),
              E_INVALIDARG);
}

// Indices by name and language, a new value in place, and a removal that moves the later ones up.
TEST(HeaderAttributes, IndicesModifyAndDeleteWorkByPosition) {
    HeaderAttributes attributes;
    for (const WCHAR* name : {WIDE("Title"), WIDE("Author"), WIDE("WM/Genre")}) {
        const std::vector<BYTE> value = StringValue(name);
        ASSERT_EQ(attributes.Add(name, 0, WMT_TYPE_STRING, value.data(), DWORD(value.size()), nullptr), S_OK);
    }
    WORD indices[3] = {};
    WORD count = 3;
    ASSERT_EQ(attributes.Indices(nullptr, nullptr, indices, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(indices[2], 2);
    count = 0;
    EXPECT_EQ(attributes.Indices(nullptr, nullptr, indices, &count), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(count, 3) << "the room needed";
    count = 3;
    ASSERT_EQ(attributes.Indices(WIDE("Author"), nullptr, indices, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(indices[0], 1);
    const WORD otherLanguage = 1;
    ASSERT_EQ(attributes.Indices(WIDE("Author"), &otherLanguage, nullptr, &count), S_OK);
    EXPECT_EQ(count, 0);

    const DWORD seven = 7;
    EXPECT_EQ(attributes.Modify(1, 0, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), S_OK);
    EXPECT_EQ(attributes.Modify(1, 0, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&seven), 2),
              E_INVALIDARG);
    EXPECT_EQ(attributes.Modify(3, 0, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&seven), 4),
              E_INVALIDARG);
    WMT_ATTR_DATATYPE type;
    DWORD value = 0;
    WORD length = sizeof(value);
    ASSERT_EQ(attributes.GetByName(WIDE("Author"), &type, reinterpret_cast<BYTE*>(&value), &length), S_OK);
    EXPECT_EQ(type, WMT_TYPE_DWORD);
    EXPECT_EQ(value, 7u);

    ASSERT_EQ(attributes.Delete(0), S_OK);
    EXPECT_EQ(attributes.Delete(2), E_INVALIDARG);
    ASSERT_EQ(attributes.Count(), 2);
    count = 1;
    ASSERT_EQ(attributes.Indices(WIDE("WM/Genre"), nullptr, indices, &count), S_OK);
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(attributes.GetByName(WIDE("Title"), &type, nullptr, &length), ASF_E_NOTFOUND);
}

} // namespace
