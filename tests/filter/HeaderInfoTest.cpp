// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter's IWMHeaderInfo with the recording runtime behind it: attributes set while stopped reach the
// writer of every run before it begins writing, a picture's parts are the filter's own copy, nothing is set
// once the filter has left Stopped, and without attributes the runtime sees the calls of a plain run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/recording/RecordingRuntime.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using namespace filtertest;
using dshowtest::RecordingGraph;
using dshowtest::TestSource;

typedef std::basic_string<WCHAR> Text;

class HeaderInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        filter = CreateFilter();
        header = Query<IWMHeaderInfo>(filter.Get(), IID_IWMHeaderInfo);
        ASSERT_TRUE(header);
        graph = RecordingGraph::Create();
        ASSERT_HR(S_OK, filter->JoinFilterGraph(graph, WIDE("writer")));
        TestSource::Settings settings;
        settings.format = dshowtest::PcmFormat(44100, 2);
        source = TestSource::Create(settings);
        fileName = TestFileName(".wma");
        ComPtr<IFileSinkFilter> sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        ASSERT_HR(S_OK, sink->SetFileName(Wide(fileName).c_str(), nullptr));
        CMediaType type = source->Type();
        ASSERT_HR(S_OK, source->Pin()->Connect(InputPin(filter.Get()).Get(), &type));
    }

    void TearDown() override {
        EXPECT_HR(S_OK, filter->Stop());
        EXPECT_HR(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
        source->Pin()->Disconnect();
        InputPin(filter.Get())->Disconnect();
        header.Reset();
        filter.Reset();
        EXPECT_EQ(0u, source->Release());
        EXPECT_EQ(0u, graph->Release());
        DeleteFileA(fileName.c_str());
        EXPECT_EQ(0, CBaseObject::ObjectsActive()) << "every object of the test is gone";
        EXPECT_EQ(0, runtime->LiveObjects()) << "every runtime object is released";
    }

    HRESULT SetString(const WCHAR* name, const Text& value) {
        return header->SetAttribute(0, name, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<WORD>((value.size() + 1) * sizeof(WCHAR)));
    }

    // One run: paused from stopped, then stopped.
    void Run() {
        ASSERT_HR(S_OK, filter->Pause());
        ASSERT_HR(S_OK, filter->Stop());
    }

    RecordingRuntime runtime;
    ComPtr<IBaseFilter> filter;
    ComPtr<IWMHeaderInfo> header;
    RecordingGraph* graph = nullptr;
    TestSource* source = nullptr;
    std::string fileName;
};

bool BuildsTheProfile(const std::string& call) {
    for (const char* part : {"ProfileManager.", "Profile.", "CodecInfo.", "StreamConfig."}) {
        if (call.rfind(part, 0) == 0) {
            return true;
        }
    }
    return false;
}

bool GivesAnAttribute(const std::string& call) {
    return call == "Writer.QueryInterface" || call == "HeaderInfo.SetAttribute";
}

// Without attributes a run asks the runtime what it always has; with them, it asks the same and sets them.
TEST_F(HeaderInfoTest, WithoutAttributesTheRuntimeSeesAPlainRun) {
    Run();
    const std::vector<std::string> plain = runtime.CallNames();
    std::vector<std::string> writing;
    for (const std::string& call : plain) {
        if (!BuildsTheProfile(call)) {
            writing.push_back(call);
        }
    }
    EXPECT_EQ(writing, (std::vector<std::string>{
                           "Runtime.WMCreateWriter", "Runtime.WMCreateProfileManager", "Writer.SetProfile",
                           "Writer.GetInputCount", "Writer.GetInputProps", "InputProps.GetMediaType",
                           "InputProps.SetMediaType", "Writer.SetInputProps", "Writer.SetOutputFilename",
                           "Writer.BeginWriting", "Writer.Flush", "Writer.EndWriting"}));

    ASSERT_HR(S_OK, SetString(WIDE("Title"), WIDE("Orvell")));
    Run();
    const std::vector<std::string> all = runtime.CallNames();
    std::vector<std::string> tagged(all.begin() + plain.size(), all.end());
    EXPECT_EQ(std::count_if(tagged.begin(), tagged.end(), GivesAnAttribute), 2);
    tagged.erase(std::remove_if(tagged.begin(), tagged.end(), GivesAnAttribute), tagged.end());
    EXPECT_EQ(tagged, plain);
}

TEST_F(HeaderInfoTest, EveryRunGivesTheWriterTheAttributesBeforeItBegins) {
    ASSERT_HR(S_OK, SetString(WIDE("Title"), WIDE("Orvell")));
    Text mimeType = WIDE("image/jpeg");
    Text description = WIDE("Cover");
    std::vector<BYTE> data = {0xFF, 0xD8, 0xFF, 0xE0, 0x10};
    WM_PICTURE picture = {&mimeType[0], 3, &description[0], static_cast<DWORD>(data.size()), data.data()};
    ASSERT_HR(S_OK, header->SetAttribute(0, WIDE("WM/Picture"), WMT_TYPE_BINARY,
                                         reinterpret_cast<const BYTE*>(&picture), sizeof(picture)));
    // The application's buffers are its own again once the call returns.
    mimeType.assign(mimeType.size(), 'x');
    data.assign(data.size(), 0);

    Run();
    Run();
    const std::string title = "HeaderInfo.SetAttribute stream=0 name=Title type=1 size=14 value=";
    const std::string cover =
        "HeaderInfo.SetAttribute stream=0 name=WM/Picture type=2 size=" + std::to_string(sizeof(WM_PICTURE)) +
        " value=picture mime=\"image/jpeg\" description=\"Cover\" kind=3 data=ffd8ffe010";
    const std::vector<std::string> calls = runtime.Calls("HeaderInfo.SetAttribute");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], cover);
    EXPECT_EQ(calls[3], cover);
    std::vector<std::string> order;
    for (const std::string& name : runtime.CallNames()) {
        if (name == "HeaderInfo.SetAttribute" || name == "Writer.BeginWriting") {
            order.push_back(name);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"HeaderInfo.SetAttribute", "HeaderInfo.SetAttribute",
                                               "Writer.BeginWriting", "HeaderInfo.SetAttribute",
                                               "HeaderInfo.SetAttribute", "Writer.BeginWriting"}));
    EXPECT_EQ(calls[0].substr(0, title.size()), title);
}

// The record as the file holds it is taken as well, and the writer is given the picture it describes.
TEST_F(HeaderInfoTest, APictureRecordReachesTheWriterAsAPicture) {
    std::vector<BYTE> record = {3, 2, 0, 0, 0};
    for (const WCHAR* text : {WIDE("image/png"), WIDE("")}) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
        record.insert(record.end(), bytes, bytes + (Text(text).size() + 1) * sizeof(WCHAR));
    }
    record.push_back(0x89);
    record.push_back(0x50);
    ASSERT_HR(S_OK, header->SetAttribute(0, WIDE("WM/Picture"), WMT_TYPE_BINARY, record.data(),
                                         static_cast<WORD>(record.size())));
    Run();
    EXPECT_EQ(
        runtime.Calls("HeaderInfo.SetAttribute"),
        (std::vector<std::string>{"HeaderInfo.SetAttribute stream=0 name=WM/Picture type=2 size=" +
                                  std::to_string(sizeof(WM_PICTURE)) +
                                  " value=picture mime=\"image/png\" description=\"\" kind=3 data=8950"}));
}

TEST_F(HeaderInfoTest, AttributesAreSetOnlyWhileStopped) {
    ASSERT_HR(S_OK, SetString(WIDE("Title"), WIDE("First")));
    ASSERT_HR(S_OK, filter->Pause());
    EXPECT_HR(NS_E_INVALID_REQUEST, SetString(WIDE("Title"), WIDE("Second")));
    ASSERT_HR(S_OK, filter->Run(0));
    EXPECT_HR(NS_E_INVALID_REQUEST, SetString(WIDE("Author"), WIDE("Orvell")));
    ComPtr<IWMHeaderInfo3> longHeader = Query<IWMHeaderInfo3>(filter.Get(), IID_IWMHeaderInfo3);
    ASSERT_TRUE(longHeader);
    const DWORD seven = 7;
    const BYTE* number = reinterpret_cast<const BYTE*>(&seven);
    EXPECT_HR(NS_E_INVALID_REQUEST,
              longHeader->AddAttribute(0, WIDE("WM/TrackNumber"), nullptr, WMT_TYPE_DWORD, 0, number, 4));
    EXPECT_HR(NS_E_INVALID_REQUEST, longHeader->ModifyAttribute(0, 0, WMT_TYPE_DWORD, 0, number, 4));
    EXPECT_HR(NS_E_INVALID_REQUEST, longHeader->DeleteAttribute(0, 0));
    // Reading back works in every state.
    WORD count = 0;
    EXPECT_HR(S_OK, header->GetAttributeCount(0, &count));
    EXPECT_EQ(count, 1);
    WORD stream = 0;
    WMT_ATTR_DATATYPE type;
    WCHAR value[16];
    WORD length = sizeof(value);
    ASSERT_HR(S_OK, header->GetAttributeByName(&stream, WIDE("Title"), &type, reinterpret_cast<BYTE*>(value),
                                               &length));
    EXPECT_EQ(Text(value), Text(WIDE("First")));
    ASSERT_HR(S_OK, filter->Stop());
    EXPECT_HR(S_OK, SetString(WIDE("Title"), WIDE("Second")));
    EXPECT_HR(S_OK, longHeader->DeleteAttribute(0, 0));
    EXPECT_HR(S_OK, header->GetAttributeCount(0, &count));
    EXPECT_EQ(count, 0);
}

// Only the file's own attributes (stream 0) are kept, through either interface; markers and script commands
// are not.
TEST_F(HeaderInfoTest, RefusesStreamsMarkersAndScripts) {
    WORD count = 0;
    WORD stream = 1;
    WORD length = 0;
    WORD nameLength = 0;
    QWORD time = 0;
    WMT_ATTR_DATATYPE type;
    const DWORD one = 1;
    DWORD longLength = 0;
    ComPtr<IWMHeaderInfo3> longHeader = Query<IWMHeaderInfo3>(filter.Get(), IID_IWMHeaderInfo3);
    ASSERT_TRUE(longHeader);
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"SetAttribute",
         [&] {
             return header->SetAttribute(1, WIDE("Title"), WMT_TYPE_DWORD,
                                         reinterpret_cast<const BYTE*>(&one), 4);
         }},
        {"GetAttributeCount", [&] { return header->GetAttributeCount(1, &count); }},
        {"GetAttributeByName",
         [&] { return header->GetAttributeByName(&stream, WIDE("Title"), &type, nullptr, &length); }},
        {"GetAttributeByIndex",
         [&] {
             return header->GetAttributeByIndex(0, &stream, nullptr, &nameLength, &type, nullptr, &length);
         }},
        {"AddAttribute",
         [&] {
             return longHeader->AddAttribute(1, WIDE("Title"), nullptr, WMT_TYPE_DWORD, 0,
                                             reinterpret_cast<const BYTE*>(&one), 4);
         }},
        {"ModifyAttribute",
         [&] {
             return longHeader->ModifyAttribute(1, 0, WMT_TYPE_DWORD, 0, reinterpret_cast<const BYTE*>(&one),
                                                4);
         }},
        {"DeleteAttribute", [&] { return longHeader->DeleteAttribute(1, 0); }},
        {"GetAttributeCountEx", [&] { return longHeader->GetAttributeCountEx(1, &count); }},
        {"GetAttributeIndices",
         [&] { return longHeader->GetAttributeIndices(1, nullptr, nullptr, nullptr, &count); }},
        {"GetAttributeByIndexEx",
         [&] {
             return longHeader->GetAttributeByIndexEx(1, 0, nullptr, &nameLength, &type, nullptr, nullptr,
                                                      &longLength);
         }},
    };
    for (const auto& call : calls) {
        EXPECT_HR(NS_E_INVALID_STREAM, call.second()) << call.first;
    }
    EXPECT_HR(E_NOTIMPL, header->GetMarkerCount(&count));
    EXPECT_HR(E_NOTIMPL, header->GetMarker(0, nullptr, &nameLength, &time));
    EXPECT_HR(E_NOTIMPL, header->AddMarker(const_cast<WCHAR*>(WIDE("Chorus")), 0));
    EXPECT_HR(E_NOTIMPL, header->RemoveMarker(0));
    EXPECT_HR(E_NOTIMPL, header->GetScriptCount(&count));
    EXPECT_HR(E_NOTIMPL, header->GetScript(0, nullptr, &nameLength, nullptr, &length, &time));
    EXPECT_HR(E_NOTIMPL,
              header->AddScript(const_cast<WCHAR*>(WIDE("URL")), const_cast<WCHAR*>(WIDE("x")), 0));
    EXPECT_HR(E_NOTIMPL, header->RemoveScript(0));
}

} // namespace
