// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's filter mapper on its own: version 2 records, exact and loose type matches, the moniker
// RegisterFilter hands back, categories of one's own, and the IFilterMapper registration of filters and pins.
// The same source runs against the platform's mapper under Wine.
#include <string>

#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

constexpr GUID CLSID_MappedFilter = {
    0x6a1f3c40, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID CLSID_LooseFilter = {
    0x6a1f3c41, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID CLSID_LegacyFilter = {
    0x6a1f3c42, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID kCategory = {0x6a1f3c43, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID kPinCategory = {0x6a1f3c44, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID kOtherGuid = {0x6a1f3c45, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

std::basic_string<WCHAR> BagString(IMoniker* moniker, const WCHAR* name) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()))) {
        return std::basic_string<WCHAR>();
    }
    VARIANT value = {};
    value.vt = VT_EMPTY;
    if (FAILED(bag->Read(name, &value, nullptr)) || value.vt != VT_BSTR) {
        return std::basic_string<WCHAR>();
    }
    std::basic_string<WCHAR> text = value.bstrVal;
    SysFreeString(value.bstrVal);
    return text;
}

std::basic_string<WCHAR> GuidText(REFGUID guid) {
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

struct Query {
    BOOL exactMatch = FALSE;
    DWORD merit = MERIT_DO_NOT_USE;
    BOOL inputNeeded = FALSE;
    GUID inputType[2] = {GUID_NULL, GUID_NULL};
    DWORD inputTypes = 0;
    BOOL outputNeeded = TRUE;
    GUID outputType[2] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    DWORD outputTypes = 1;
};

class FilterMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IFilterMapper2, mapper.ReceiveVoid()));
        ASSERT_HR(S_OK, mapper.As(IID_IFilterMapper, legacy));
    }
    void TearDown() override {
        mapper->UnregisterFilter(nullptr, nullptr, CLSID_MappedFilter);
        mapper->UnregisterFilter(nullptr, nullptr, CLSID_LooseFilter);
        mapper->UnregisterFilter(&kCategory, nullptr, CLSID_MappedFilter);
        legacy->UnregisterFilter(CLSID_LegacyFilter);
        std::basic_string<WCHAR> categoryKey =
            WIDE("CLSID\\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\\Instance\\");
        categoryKey += GuidText(kCategory);
        std::string narrow(categoryKey.begin(), categoryKey.end());
        SHDeleteKeyA(HKEY_CLASSES_ROOT, narrow.c_str());
    }

    // How often the filter is listed for the query.
    int Count(const Query& q, REFCLSID filter) {
        ComPtr<IEnumMoniker> monikers;
        HRESULT hr = mapper->EnumMatchingFilters(
            monikers.Receive(), 0, q.exactMatch, q.merit, q.inputNeeded, q.inputTypes, q.inputType, nullptr,
            nullptr, FALSE, q.outputNeeded, q.outputTypes, q.outputType, nullptr, nullptr);
        EXPECT_HR(S_OK, hr);
        int found = 0;
        ComPtr<IMoniker> moniker;
        while (SUCCEEDED(hr) && monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
            found += BagString(moniker.Get(), WIDE("CLSID")) == GuidText(filter);
        }
        return found;
    }

    int CountLegacy(BOOL inputNeeded, BOOL outputNeeded, REFGUID major, REFCLSID filter) {
        ComPtr<IEnumRegFilters> filters;
        EXPECT_HR(S_OK, legacy->EnumMatchingFilters(
                            filters.Receive(), MERIT_DO_NOT_USE, inputNeeded, inputNeeded ? major : GUID_NULL,
                            GUID_NULL, FALSE, outputNeeded, outputNeeded ? major : GUID_NULL, GUID_NULL));
        int found = 0;
        REGFILTER* entry = nullptr;
        while (filters && filters->Next(1, &entry, nullptr) == S_OK) {
            found += IsEqualCLSID(entry->Clsid, filter);
            CoTaskMemFree(entry);
        }
        return found;
    }

    ComPtr<IFilterMapper2> mapper;
    ComPtr<IFilterMapper> legacy;
};

TEST_F(FilterMapperTest, Version2RecordsMatchByTypeAndMerit) {
    const REGPINTYPES pcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
    const REGPINMEDIUM medium = {kOtherGuid, 1, 2};
    REGFILTERPINS2 pin;
    const REGFILTER2 record = OneOutputPinRecord(MERIT_UNLIKELY, &pcm, &pin);
    pin.cInstances = 1;
    pin.nMediums = 1;
    pin.lpMedium = &medium;
    pin.clsPinCategory = &kPinCategory;
    ASSERT_HR(S_OK,
              mapper->RegisterFilter(CLSID_MappedFilter, WIDE("Mapped"), nullptr, nullptr, nullptr, &record));

    // A filter whose pin leaves its subtype open.
    const REGPINTYPES anyAudio = {&MEDIATYPE_Audio, &GUID_NULL};
    REGFILTERPINS2 loosePin;
    const REGFILTER2 loose = OneOutputPinRecord(MERIT_UNLIKELY, &anyAudio, &loosePin);
    ASSERT_HR(S_OK,
              mapper->RegisterFilter(CLSID_LooseFilter, WIDE("Loose"), nullptr, nullptr, nullptr, &loose));

    struct Case {
        const char* what;
        Query query;
        int mapped;
        int loose;
    } cases[] = {
        {"PCM output", Query(), 1, 1},
        {"PCM output, exact",
         [] {
             Query q;
             q.exactMatch = TRUE;
             return q;
         }(),
         1, 0},
        {"video output",
         [] {
             Query q;
             q.outputType[0] = MEDIATYPE_Video;
             return q;
         }(),
         0, 0},
        {"merit above",
         [] {
             Query q;
             q.merit = MERIT_NORMAL;
             return q;
         }(),
         0, 0},
        {"an input pin",
         [] {
             Query q;
             q.inputNeeded = TRUE;
             return q;
         }(),
         0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mapped, Count(c.query, CLSID_MappedFilter)) << c.what;
        EXPECT_EQ(c.loose, Count(c.query, CLSID_LooseFilter)) << c.what;
    }

    ASSERT_HR(S_OK, mapper->UnregisterFilter(nullptr, nullptr, CLSID_MappedFilter));
    EXPECT_EQ(0, Count(Query(), CLSID_MappedFilter));
    EXPECT_HR(kNotFound, mapper->UnregisterFilter(nullptr, nullptr, CLSID_MappedFilter));
}

TEST_F(FilterMapperTest, RegisterFilterHandsBackTheFiltersMoniker) {
    REGFILTER2 record = {};
    record.dwVersion = 2;
    record.dwMerit = MERIT_NORMAL;
    ComPtr<IMoniker> moniker;
    ASSERT_HR(S_OK, mapper->RegisterFilter(CLSID_MappedFilter, WIDE("Mapped"), moniker.Receive(), nullptr,
                                           nullptr, &record));
    ASSERT_TRUE(moniker);
    EXPECT_EQ(std::basic_string<WCHAR>(WIDE("Mapped")), BagString(moniker.Get(), WIDE("FriendlyName")));
    EXPECT_EQ(GuidText(CLSID_MappedFilter), BagString(moniker.Get(), WIDE("CLSID")));
    LPOLESTR name = nullptr;
    ASSERT_HR(S_OK, moniker->GetDisplayName(nullptr, nullptr, &name));
    std::basic_string<WCHAR> displayName = name;
    CoTaskMemFree(name);
    EXPECT_EQ(0u, displayName.find(WIDE("@device:sw:"))) << "a software device moniker";
    EXPECT_NE(std::basic_string<WCHAR>::npos, displayName.find(GuidText(CLSID_LegacyAmFilterCategory)));

    ComPtr<IPropertyBag> bag;
    ASSERT_HR(S_OK, moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()));
    VARIANT value = {};
    value.vt = VT_EMPTY;
    EXPECT_TRUE(FAILED(bag->Read(WIDE("NoSuchValue"), &value, nullptr)));
}

TEST_F(FilterMapperTest, ACategoryOfOnesOwnIsSearchedToo) {
    ASSERT_HR(S_OK, mapper->CreateCategory(kCategory, MERIT_NORMAL, WIDE("Scrivane test category")));
    const REGPINTYPES pcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
    REGFILTERPINS2 pin;
    const REGFILTER2 record = OneOutputPinRecord(MERIT_NORMAL, &pcm, &pin);
    ASSERT_HR(S_OK, mapper->RegisterFilter(CLSID_MappedFilter, WIDE("In a category"), nullptr, &kCategory,
                                           nullptr, &record));
    EXPECT_EQ(1, Count(Query(), CLSID_MappedFilter));
    ASSERT_HR(S_OK, mapper->UnregisterFilter(&kCategory, nullptr, CLSID_MappedFilter));
    EXPECT_EQ(0, Count(Query(), CLSID_MappedFilter));
}

TEST_F(FilterMapperTest, TheLegacyInterfaceRegistersFiltersPinsAndTypes) {
    ASSERT_HR(S_OK, legacy->RegisterFilter(CLSID_LegacyFilter, WIDE("Legacy"), MERIT_NORMAL));
    ASSERT_HR(S_OK, legacy->RegisterPin(CLSID_LegacyFilter, WIDE("Out"), FALSE, TRUE, FALSE, FALSE,
                                        CLSID_NULL, WIDE("")));
    ASSERT_HR(S_OK, legacy->RegisterPinType(CLSID_LegacyFilter, WIDE("Out"), MEDIATYPE_Video, GUID_NULL));

    EXPECT_EQ(1, CountLegacy(FALSE, TRUE, MEDIATYPE_Video, CLSID_LegacyFilter));
    EXPECT_EQ(0, CountLegacy(FALSE, TRUE, MEDIATYPE_Audio, CLSID_LegacyFilter));
    EXPECT_EQ(0, CountLegacy(TRUE, FALSE, MEDIATYPE_Video, CLSID_LegacyFilter)) << "it has no input pin";

    ASSERT_HR(S_OK, legacy->UnregisterPin(CLSID_LegacyFilter, WIDE("Out")));
    EXPECT_EQ(0, CountLegacy(FALSE, TRUE, MEDIATYPE_Video, CLSID_LegacyFilter)) << "the pin is gone";
    ASSERT_HR(S_OK, legacy->UnregisterFilter(CLSID_LegacyFilter));
    EXPECT_EQ(0, CountLegacy(FALSE, FALSE, GUID_NULL, CLSID_LegacyFilter));
}

} // namespace
} // namespace dshowtest
