// SPDX-License-Identifier: LGPL-2.1-or-later
// Registration of a test filter through the base classes' helper, read back from the registry and through
// the platform's filter mapper (IFilterMapper2 and IFilterMapper).
#include <string>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// Registers one test filter from a factory table with ModuleRegisterServer and checks what that
// leaves behind. QueryString and KeyExists look at the class key in the registry, while Matches
// and the legacy test ask the platform's mapper whether it lists the filter. The setup data is a
// chain of pointers from the table through the filter and its pin to the pin's media type. The
// fixture unregisters after every test and checks that the count of live base class objects is
// back where it started.
constexpr GUID CLSID_RegisteredFilter = {
    0x6a1f3c30, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
// Must spell the same GUID as CLSID_RegisteredFilter, in upper case and with braces; the two are
// changed together.
const char kClassKey[] = "CLSID\\{6A1F3C30-4B7E-4D61-9A0C-2E517D9013A1}";

// An array and not a literal, because the pin's name field is a pointer to writable characters.
WCHAR g_pinName[] = WIDE("Input");
// The null subtype leaves the subtype open, which is why a query for PCM audio finds the filter
// too.
const AMOVIESETUP_MEDIATYPE g_pinTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};
// The four FALSE flags are rendered, output, zero and many, which makes this an input pin that is
// not rendered. The queries below depend on that.
const AMOVIESETUP_PIN g_pins[] = {
    {g_pinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, WIDE("Output"), 1, g_pinTypes},
};
// With this merit the filter graph does not pick the filter by itself when it connects pins. The
// mapper still lists it for a query that asks for no more than MERIT_DO_NOT_USE.
const AMOVIESETUP_FILTER g_filterSetup = {&CLSID_RegisteredFilter, WIDE("Scrivane Test Filter"),
                                          MERIT_DO_NOT_USE, 1, g_pins};
const CFactoryTemplate g_templates[] = {
    {WIDE("Scrivane Test Filter"), &CLSID_RegisteredFilter, TestSink::CreateInstance, nullptr,
     &g_filterSetup},
};

// Reads one string value; a null value name reads the key's default value. Failures come back as
// marker texts in angle brackets, so a failed comparison shows whether the key or the string was
// missing.
std::string QueryString(HKEY root, const std::string& key, const char* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return "<no key>";
    }
    char data[1024] = {};
    // One byte less than the buffer, so the zeroed last byte still ends the text if the stored
    // data has no terminator. Data of more than 1023 bytes makes the query fail and gives "<no
    // string>".
    DWORD size = sizeof(data) - 1;
    DWORD type = 0;
    LONG error = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    // Closed before the result is looked at, so the key is released on both ways out.
    RegCloseKey(opened);
    if (error != ERROR_SUCCESS || type != REG_SZ) {
        return "<no string>";
    }
    return data;
}

// Counts any failure to open the key as absence, not just a missing key.
bool KeyExists(const std::string& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

// Returns an empty string when the value is missing or is not a string; the BSTR that Read hands
// over is freed after it is copied.
std::basic_string<WCHAR> ReadBagString(IPropertyBag* bag, const WCHAR* name) {
    VARIANT value = {};
    value.vt = VT_EMPTY;
    if (FAILED(bag->Read(name, &value, nullptr)) || value.vt != VT_BSTR) {
        return std::basic_string<WCHAR>();
    }
    std::basic_string<WCHAR> text = value.bstrVal;
    SysFreeString(value.bstrVal);
    return text;
}

// Defaults that the registered filter meets: an audio input pin of any subtype, not rendered, no
// output pin needed, and a merit bound equal to the filter's own.
struct Query {
    DWORD merit = MERIT_DO_NOT_USE;
    BOOL inputNeeded = TRUE;
    GUID inputType[2] = {MEDIATYPE_Audio, GUID_NULL};
    BOOL render = FALSE;
    BOOL outputNeeded = FALSE;
};

// How often the mapper lists the test filter for the query, with the name it gives.
int Matches(IFilterMapper2* mapper, const Query& query, std::basic_string<WCHAR>* name) {
    ComPtr<IEnumMoniker> monikers;
    // Passes one input type pair, the two GUIDs of inputType, and no output types, so outputNeeded
    // asks only whether there is an output pin.
    HRESULT hr = mapper->EnumMatchingFilters(monikers.Receive(), 0, FALSE, query.merit, query.inputNeeded, 1,
                                             query.inputType, nullptr, nullptr, query.render,
                                             query.outputNeeded, 0, nullptr, nullptr, nullptr);
    EXPECT_HR(S_OK, hr);
    if (FAILED(hr)) {
        // No expected count is -1, so the caller's comparison fails as well, and the enumerator is
        // not touched.
        return -1;
    }
    WCHAR wantedId[40];
    StringFromGUID2(CLSID_RegisteredFilter, wantedId, 40);
    int found = 0;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()))) {
            continue;
        }
        // Name is written only on a match: it holds the last match's friendly name and keeps its
        // old content if there is none.
        if (ReadBagString(bag.Get(), WIDE("CLSID")) == wantedId) {
            ++found;
            *name = ReadBagString(bag.Get(), WIDE("FriendlyName"));
        }
    }
    return found;
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the test creates anything, as the value TearDown compares with.
        objectsBefore = CBaseObject::ObjectsActive();
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IFilterMapper2, mapper.ReceiveVoid()));
    }
    void TearDown() override {
        // Expects success even after a test that has unregistered already, so
        // ModuleUnregisterServer must accept that nothing is left.
        EXPECT_HR(S_OK, ModuleUnregisterServer(g_templates, 1));
        mapper.Reset();
        EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    }
    LONG objectsBefore = 0;
    ComPtr<IFilterMapper2> mapper;
};

// Registers twice, then checks the class key, the server path with its threading model, and the
// mapper's answers to a table of queries.
TEST_F(RegistrationTest, RegistersTheClassAndTheFilterOnce) {
    ASSERT_HR(S_OK, ModuleRegisterServer(g_templates, 1));
    ASSERT_HR(S_OK, ModuleRegisterServer(g_templates, 1)) << "registering again replaces the registration";

    EXPECT_EQ("Scrivane Test Filter", QueryString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
    char modulePath[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameA(ModuleInstance(), modulePath, MAX_PATH));
    std::string server = std::string(kClassKey) + "\\InprocServer32";
    EXPECT_EQ(modulePath, QueryString(HKEY_CLASSES_ROOT, server, nullptr));
    EXPECT_EQ("Both", QueryString(HKEY_CLASSES_ROOT, server, "ThreadingModel"));

    std::basic_string<WCHAR> name;
    Query audio;
    // A count of 1 after two registrations shows that the second one did not add another entry. It
    // also shows that the merit bound is inclusive, as the filter's merit equals the one asked
    // for.
    EXPECT_EQ(1, Matches(mapper.Get(), audio, &name));
    EXPECT_EQ(std::basic_string<WCHAR>(WIDE("Scrivane Test Filter")), name);

    // The filter data holds the merit and the one unrendered audio input pin.
    struct Case {
        const char* what;
        Query query;
        int expected;
    } cases[] = {
        {"merit above the filter's",
         [] {
             Query q;
             // One above the registered merit, 0x200001 against 0x200000, is enough to leave the
             // filter out.
             q.merit = MERIT_DO_NOT_USE + 1;
             return q;
         }(),
         0},
        {"video input",
         [] {
             Query q;
             q.inputType[0] = MEDIATYPE_Video;
             return q;
         }(),
         0},
        {"PCM audio input",
         [] {
             Query q;
             // The filter registered its subtype as open and the match is loose, so a definite
             // subtype is still found.
             q.inputType[1] = MEDIASUBTYPE_PCM;
             return q;
         }(),
         1},
        {"a rendered input",
         [] {
             Query q;
             // The pin was registered as not rendered, so a query that insists on rendering finds
             // nothing.
             q.render = TRUE;
             return q;
         }(),
         0},
        {"an output pin",
         [] {
             Query q;
             // The input side still matches; the missing output pin alone makes the count 0.
             q.outputNeeded = TRUE;
             return q;
         }(),
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Matches(mapper.Get(), c.query, &name)) << c.what;
    }
}

TEST_F(RegistrationTest, TheLegacyMapperListsTheRegisteredFilter) {
    ASSERT_HR(S_OK, ModuleRegisterServer(g_templates, 1));
    ComPtr<IFilterMapper> legacy;
    ASSERT_HR(S_OK, mapper.As(IID_IFilterMapper, legacy));
    ComPtr<IEnumRegFilters> filters;
    ASSERT_HR(S_OK, legacy->EnumMatchingFilters(filters.Receive(), MERIT_DO_NOT_USE, TRUE, MEDIATYPE_Audio,
                                                GUID_NULL, FALSE, FALSE, GUID_NULL, GUID_NULL));
    int found = 0;
    REGFILTER* filter = nullptr;
    ULONG fetched = 0;
    while (filters->Next(1, &filter, &fetched) == S_OK) {
        if (IsEqualCLSID(filter->Clsid, CLSID_RegisteredFilter)) {
            ++found;
            // Name belongs to the entry, so it is compared before the entry is freed.
            EXPECT_EQ(std::basic_string<WCHAR>(WIDE("Scrivane Test Filter")), filter->Name);
        }
        CoTaskMemFree(filter);
    }
    EXPECT_EQ(1, found);
}

TEST_F(RegistrationTest, UnregisteringRemovesBothAndNeverFails) {
    ASSERT_HR(S_OK, ModuleRegisterServer(g_templates, 1));
    ASSERT_HR(S_OK, ModuleUnregisterServer(g_templates, 1));
    EXPECT_FALSE(KeyExists(kClassKey));
    std::basic_string<WCHAR> name;
    // The class key and the mapper's record are stored separately, so the removal is checked in
    // both places.
    EXPECT_EQ(0, Matches(mapper.Get(), Query(), &name));
    EXPECT_HR(S_OK, ModuleUnregisterServer(g_templates, 1)) << "nothing left to unregister";
    // Asked directly, the mapper reports that the filter is not there. ModuleUnregisterServer
    // returned S_OK for the same state just before, so it does not pass this result on.
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              mapper->UnregisterFilter(nullptr, nullptr, CLSID_RegisteredFilter));
}

} // namespace
} // namespace dshowtest
