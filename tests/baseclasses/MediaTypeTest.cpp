// SPDX-License-Identifier: LGPL-2.1-or-later
// The media-type helpers and CMediaType: copies own their format blocks and a reference to pUnk; equality
// and partial matches compare what the types say.
#include <cstring>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// A COM object that only counts its references, to see what the helpers do with pUnk.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(MediaTypeTest, CopiesOwnTheirFormatBlockAndAReference) {
    Counted counted;
    CMediaType original = AudioType(PcmFormat(44100, 2));
    original.pUnk = &counted;
    counted.AddRef();

    AM_MEDIA_TYPE* created = CreateMediaType(&original);
    ASSERT_TRUE(created);
    EXPECT_NE(original.pbFormat, created->pbFormat);
    EXPECT_EQ(original.cbFormat, created->cbFormat);
    EXPECT_EQ(0, std::memcmp(original.pbFormat, created->pbFormat, original.cbFormat));
    EXPECT_EQ(3u, counted.refs);

    AM_MEDIA_TYPE copy;
    ASSERT_HR(S_OK, CopyMediaType(&copy, created));
    EXPECT_EQ(4u, counted.refs);
    EXPECT_TRUE(CMediaType(copy) == original);
    EXPECT_EQ(4u, counted.refs) << "the temporary copy took a reference and gave it back";
    FreeMediaType(copy);
    EXPECT_FALSE(copy.pbFormat);
    EXPECT_EQ(0u, copy.cbFormat);
    EXPECT_FALSE(copy.pUnk);
    DeleteMediaType(created);
    DeleteMediaType(nullptr);
    EXPECT_EQ(2u, counted.refs);

    CMediaType assigned;
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_NE(assigned.pbFormat, original.pbFormat);
    const CMediaType& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned == original) << "self-assignment keeps the type";
    assigned.Reset();
    EXPECT_FALSE(assigned.IsValid());
    original.ResetFormatBuffer();
    FreeMediaType(original); // drops pUnk
    EXPECT_EQ(1u, counted.refs);
}

TEST(MediaTypeTest, EqualityAndPartialMatches) {
    const CMediaType stereo = AudioType(PcmFormat(44100, 2));
    const CMediaType mono = AudioType(PcmFormat(44100, 1));
    CMediaType anyAudio(&MEDIATYPE_Audio);
    CMediaType anyPcm(&MEDIATYPE_Audio);
    anyPcm.SetSubtype(&MEDIASUBTYPE_PCM);
    CMediaType video(&MEDIATYPE_Video);
    CMediaType wantStereo = stereo;
    wantStereo.SetSubtype(&GUID_NULL);
    CMediaType nothing;

    EXPECT_TRUE(stereo == AudioType(PcmFormat(44100, 2)));
    EXPECT_TRUE(stereo != mono) << "the format blocks differ";
    EXPECT_TRUE(anyAudio.IsPartiallySpecified());
    EXPECT_FALSE(stereo.IsPartiallySpecified());

    struct Case {
        const char* what;
        const CMediaType* partial;
        bool matchesStereo;
    } cases[] = {
        {"nothing given", &nothing, true},
        {"audio", &anyAudio, true},
        {"PCM audio", &anyPcm, true},
        {"video", &video, false},
        {"stereo format, any subtype", &wantStereo, true},
        {"the mono format", &mono, false},
        {"itself", &stereo, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matchesStereo, stereo.MatchesPartial(c.partial)) << c.what;
    }
}

TEST(MediaTypeTest, SampleSizeAndFormatBuffer) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSampleSize(0);
    EXPECT_FALSE(type.bFixedSizeSamples);
    type.SetSampleSize(4);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_EQ(4u, type.lSampleSize);
    BYTE* block = type.AllocFormatBuffer(32);
    ASSERT_TRUE(block);
    EXPECT_EQ(32u, type.FormatLength());
    const BYTE bytes[3] = {1, 2, 3};
    ASSERT_TRUE(type.SetFormat(bytes, 3));
    EXPECT_EQ(3u, type.FormatLength());
    EXPECT_EQ(0, std::memcmp(bytes, type.Format(), 3));
    ASSERT_TRUE(type.SetFormat(nullptr, 0));
    EXPECT_FALSE(type.Format());
}

} // namespace
} // namespace dshowtest
