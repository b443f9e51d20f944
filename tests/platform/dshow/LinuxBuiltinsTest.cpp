// SPDX-License-Identifier: LGPL-2.1-or-later
// What the Linux platform's graph manager and filter mapper do beyond what the shared tests can hold
// against Wine's (which accepts some requests that the documentation refuses): the graph's refusals and the
// methods it does not offer, the mapper's medium and pin-category matches, the FilterData layout it writes,
// and its reading of damaged or hostile registry data.
#include <cstring>
#include <string>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

constexpr GUID CLSID_Mapped = {0x6a1f3c50, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID CLSID_Damaged = {0x6a1f3c51, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID kPinCategory = {0x6a1f3c52, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID kMedium = {0x6a1f3c53, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
const char kInstances[] = "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

std::string GuidAnsi(REFGUID guid) {
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return std::string(text, text + 38);
}

TEST(LinuxGraphTest, RefusesWhatTheDocumentationRefuses) {
    ComPtr<IGraphBuilder> graph;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.ReceiveVoid()));
    TestSource* source = TestSource::Create(TestSource::Settings());
    TestSink* sink = TestSink::Create();
    TestSink* outsider = TestSink::Create();
    ASSERT_HR(S_OK, graph->AddFilter(source, WIDE("source")));
    ASSERT_HR(S_OK, graph->AddFilter(sink, WIDE("sink")));
    EXPECT_HR(E_INVALIDARG, graph->AddFilter(sink, WIDE("again")));
    EXPECT_HR(VFW_E_NOT_FOUND, graph->RemoveFilter(outsider));

    EXPECT_HR(VFW_E_NOT_IN_GRAPH, graph->ConnectDirect(source->Pin(), outsider->Pin(), nullptr));
    EXPECT_HR(VFW_E_INVALID_DIRECTION, graph->ConnectDirect(sink->Pin(), source->Pin(), nullptr));
    EXPECT_HR(VFW_E_INVALID_DIRECTION, graph->Render(sink->Pin()));
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), graph->RenderFile(WIDE("missing.wav"), nullptr));
    IBaseFilter* added = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              graph->AddSourceFilter(WIDE("missing.wav"), WIDE("source"), &added));
    EXPECT_FALSE(added);
    EXPECT_HR(E_NOTIMPL, graph->Reconnect(source->Pin()));
    EXPECT_HR(S_OK, graph->Connect(source->Pin(), sink->Pin())) << "a direct connection";
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, graph->Render(source->Pin()));

    ComPtr<IMediaFilter> graphFilter;
    ASSERT_HR(S_OK, graph.As(IID_IMediaFilter, graphFilter));
    CLSID classId;
    ASSERT_HR(S_OK, graphFilter->GetClassID(&classId));
    EXPECT_TRUE(IsEqualCLSID(CLSID_FilterGraph, classId));
    ASSERT_HR(S_OK, graphFilter->Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, graphFilter->SetSyncSource(nullptr));
    EXPECT_HR(VFW_E_NOT_STOPPED, graph->ConnectDirect(source->Pin(), sink->Pin(), nullptr));
    ASSERT_HR(S_OK, graphFilter->Stop());

    ComPtr<IMediaEventEx> events;
    ASSERT_HR(S_OK, graph.As(IID_IMediaEventEx, events));
    EXPECT_HR(E_INVALIDARG, events->CancelDefaultHandling(EC_ERRORABORT)) << "no default handling to cancel";
    EXPECT_HR(E_NOTIMPL, events->SetNotifyWindow(1, 0, 0));
    ComPtr<IUnknown> aggregated;
    EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_FilterGraph, graph.Get(), CLSCTX_INPROC_SERVER,
                                                      IID_IUnknown, aggregated.ReceiveVoid()));

    graphFilter.Reset();
    events.Reset();
    graph.Reset();
    EXPECT_EQ(0u, source->Release());
    EXPECT_EQ(0u, sink->Release());
    EXPECT_EQ(0u, outsider->Release());
}

class LinuxMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IFilterMapper2, mapper.ReceiveVoid()));
    }
    void TearDown() override {
        mapper->UnregisterFilter(nullptr, nullptr, CLSID_Mapped);
        SHDeleteKeyA(HKEY_CLASSES_ROOT, (kInstances + GuidAnsi(CLSID_Damaged)).c_str());
    }

    int Count(const REGPINMEDIUM* medium, const CLSID* category) {
        GUID types[2] = {MEDIATYPE_Audio, GUID_NULL};
        ComPtr<IEnumMoniker> monikers;
        EXPECT_HR(S_OK,
                  // Above the platform's own filters, which match audio outputs too.
                  mapper->EnumMatchingFilters(monikers.Receive(), 0, FALSE, MERIT_NORMAL, FALSE, 0, nullptr,
                                              nullptr, nullptr, FALSE, TRUE, 1, types, medium, category));
        int found = 0;
        ComPtr<IMoniker> moniker;
        while (monikers && monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
            ++found;
        }
        return found;
    }

    ComPtr<IFilterMapper2> mapper;
};

TEST_F(LinuxMapperTest, MediumsAndPinCategoriesNarrowTheMatch) {
    const REGPINTYPES pcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
    const REGPINMEDIUM medium = {kMedium, 1, 2};
    REGFILTERPINS2 pin;
    const REGFILTER2 record = OneOutputPinRecord(MERIT_NORMAL, &pcm, &pin);
    pin.nMediums = 1;
    pin.lpMedium = &medium;
    pin.clsPinCategory = &kPinCategory;
    ASSERT_HR(S_OK, mapper->RegisterFilter(CLSID_Mapped, WIDE("Mapped"), nullptr, nullptr, nullptr, &record));
    const REGPINMEDIUM otherMedium = {kMedium, 1, 3};
    EXPECT_EQ(1, Count(nullptr, nullptr));
    EXPECT_EQ(1, Count(&medium, nullptr));
    EXPECT_EQ(0, Count(&otherMedium, nullptr));
    EXPECT_EQ(1, Count(nullptr, &kPinCategory));
    EXPECT_EQ(0, Count(nullptr, &kMedium));
}

TEST_F(LinuxMapperTest, WritesTheFilterDataLayout) {
    WCHAR pinName[] = WIDE("Input");
    const REGPINTYPES types[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
    const REGFILTERPINS pins[] = {{pinName, TRUE, FALSE, FALSE, TRUE, &CLSID_NULL, WIDE("Output"), 1, types}};
    REGFILTER2 record = {};
    record.dwVersion = 1;
    record.dwMerit = MERIT_DO_NOT_USE;
    record.cPins = 1;
    record.rgPins = pins;
    ASSERT_HR(S_OK, mapper->RegisterFilter(CLSID_Mapped, WIDE("Mapped"), nullptr, nullptr, nullptr, &record));

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, (kInstances + GuidAnsi(CLSID_Mapped)).c_str(),
                                           0, KEY_READ, &key));
    BYTE blob[256] = {};
    DWORD size = sizeof(blob);
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "FilterData", nullptr, &type, blob, &size));
    RegCloseKey(key);
    EXPECT_EQ(DWORD(REG_BINARY), type);

    // header 16, one pin 24, one type 16, then the two GUIDs.
    const DWORD expected[] = {
        2, MERIT_DO_NOT_USE, 1, 0,  0x33697030, REG_PINFLAG_B_RENDERER | REG_PINFLAG_B_MANY, 0, 1, 0,
        0, 0x33797430,       0, 56, 72};
    ASSERT_EQ(88u, size);
    DWORD words[14];
    std::memcpy(words, blob, sizeof(words));
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(expected[i], words[i]) << "DWORD " << i;
    }
    EXPECT_EQ(0, std::memcmp(blob + 56, &MEDIATYPE_Audio, sizeof(GUID)));
    EXPECT_EQ(0, std::memcmp(blob + 72, &MEDIASUBTYPE_PCM, sizeof(GUID)));
}

TEST_F(LinuxMapperTest, DamagedFilterDataIsPassedOverAndInstanceNamesStayOneKey) {
    const REGPINTYPES audio = {&MEDIATYPE_Audio, &GUID_NULL};
    REGFILTERPINS2 pin;
    REGFILTER2 record = OneOutputPinRecord(MERIT_NORMAL, &audio, &pin);
    ASSERT_HR(S_OK, mapper->RegisterFilter(CLSID_Mapped, WIDE("Mapped"), nullptr, nullptr, nullptr, &record));

    // A blob that claims many pins and points its type far outside itself.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CLASSES_ROOT, (kInstances + GuidAnsi(CLSID_Damaged)).c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    std::string classText = GuidAnsi(CLSID_Damaged);
    RegSetValueExA(key, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(classText.c_str()),
                   DWORD(classText.size() + 1));
    const DWORD damaged[] = {2, MERIT_NORMAL, 1000, 0,          0x33697030, REG_PINFLAG_B_OUTPUT, 0, 1, 0,
                             0, 0x33797430,   0,    0x7FFFFFF0, 0xFFFFFFFF};
    RegSetValueExA(key, "FilterData", 0, REG_BINARY, reinterpret_cast<const BYTE*>(damaged), sizeof(damaged));
    RegCloseKey(key);
    EXPECT_EQ(1, Count(nullptr, nullptr)) << "the sound filter is listed, the damaged one is not";

    EXPECT_HR(E_INVALIDARG, mapper->RegisterFilter(CLSID_Mapped, WIDE("Mapped"), nullptr, nullptr,
                                                   WIDE("..\\..\\Elsewhere"), &record));
    EXPECT_HR(E_INVALIDARG, mapper->UnregisterFilter(nullptr, WIDE("a\\b"), CLSID_Mapped));
    record.dwVersion = 3;
    EXPECT_HR(E_INVALIDARG,
              mapper->RegisterFilter(CLSID_Mapped, WIDE("Mapped"), nullptr, nullptr, nullptr, &record));
}

} // namespace
} // namespace dshowtest
