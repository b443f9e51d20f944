// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's multi-language object as the profile builder reaches it: created by class ID through COM,
// giving the lower-case RFC 1766 tag of a locale, and failing for a locale it does not know.
#include <gtest/gtest.h>

#include "platform/ComPtr.h"
#include "platform/mlang.h"

namespace {

class MultiLanguage : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_ALL, IID_IMultiLanguage,
                                   reinterpret_cast<void**>(languages.Receive())),
                  S_OK);
    }
    void TearDown() override {
        languages.Reset();
        CoUninitialize();
    }

    ComPtr<IMultiLanguage> languages;
};

TEST_F(MultiLanguage, TagsOfCommonLocales) {
    struct Case {
        LCID locale;
        const char16_t* tag;
    } cases[] = {
        {0x0409, u"en-us"}, {0x0809, u"en-gb"}, {0x0407, u"de-de"}, {0x0C07, u"de-at"}, {0x040C, u"fr-fr"},
        {0x0C0C, u"fr-ca"}, {0x0411, u"ja-jp"}, {0x0804, u"zh-cn"}, {0x0009, u"en"},    {0x10407, u"de-de"},
    };
    for (const Case& test : cases) {
        BSTR tag = nullptr;
        EXPECT_EQ(languages->GetRfc1766FromLcid(test.locale, &tag), S_OK) << std::hex << test.locale;
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(std::u16string(tag, SysStringLen(tag)), test.tag) << std::hex << test.locale;
        SysFreeString(tag);
    }
}

TEST_F(MultiLanguage, UnknownLocaleFails) {
    BSTR tag = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(languages->GetRfc1766FromLcid(0x0FFF, &tag), E_FAIL);
    EXPECT_EQ(tag, nullptr);
    EXPECT_EQ(languages->GetRfc1766FromLcid(0x0409, nullptr), E_INVALIDARG);
}

TEST_F(MultiLanguage, DefaultLocaleHasATag) {
    BSTR tag = nullptr;
    BSTR systemTag = nullptr;
    ASSERT_EQ(languages->GetRfc1766FromLcid(GetSystemDefaultLCID(), &systemTag), S_OK);
    ASSERT_EQ(languages->GetRfc1766FromLcid(0x0800, &tag), S_OK) << "LOCALE_SYSTEM_DEFAULT";
    EXPECT_EQ(std::u16string(tag), std::u16string(systemTag));
    SysFreeString(tag);
    SysFreeString(systemTag);
}

TEST_F(MultiLanguage, LocaleFromTagIgnoresCase) {
    BSTR tag = SysAllocString(u"EN-US");
    LCID locale = 0;
    EXPECT_EQ(languages->GetLcidFromRfc1766(&locale, tag), S_OK);
    EXPECT_EQ(locale, 0x0409u);
    SysFreeString(tag);
    tag = SysAllocString(u"xx-yy");
    EXPECT_EQ(languages->GetLcidFromRfc1766(&locale, tag), E_FAIL);
    SysFreeString(tag);
}

TEST(MultiLanguageClass, RefusesAggregation) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IUnknown* outer = reinterpret_cast<IUnknown*>(1);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_CMultiLanguage, outer, CLSCTX_ALL, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    CoUninitialize();
}

} // namespace
