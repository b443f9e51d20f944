// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter object's identity and interface routing: which part answers which interface, one identity
// behind all of them, the pass-through and the clock made once, the filter's class ID and its one pin.
#include <gtest/gtest.h>

#include "baseclasses/BaseFilter.h"
#include "scrivane/IEncoderConfig.h"
#include "scrivane/IWriterFlag.h"
#include "platform/wmsdk.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using namespace filtertest;

struct Route {
    const char* name;
    const IID* iid;
    HRESULT result;
};

class RoutingTest : public ::testing::TestWithParam<Route> {};

// Every interface answered, on every interface the filter gives out, comes with the filter's identity.
TEST_P(RoutingTest, AnswersWithOneIdentity) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ComPtr<IUnknown> identity = Query<IUnknown>(filter.Get(), IID_IUnknown);
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->QueryInterface(*GetParam().iid, &raw), GetParam().result);
    if (FAILED(GetParam().result)) {
        EXPECT_EQ(raw, nullptr);
        return;
    }
    ComPtr<IUnknown> answered;
    answered.Attach(static_cast<IUnknown*>(raw));
    EXPECT_EQ(Query<IUnknown>(answered.Get(), IID_IUnknown).Get(), identity.Get());
    EXPECT_EQ(Query<IBaseFilter>(answered.Get(), IID_IBaseFilter).Get(), filter.Get());
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, RoutingTest,
    ::testing::Values(
        Route{"WriterFlag", &IID_IWriterFlag, S_OK}, Route{"FileSink", &IID_IFileSinkFilter, S_OK},
        Route{"EncoderConfig", &IID_IEncoderConfig, S_OK}, Route{"HeaderInfo", &IID_IWMHeaderInfo, S_OK},
        Route{"BaseFilter", &IID_IBaseFilter, S_OK}, Route{"MediaFilter", &IID_IMediaFilter, S_OK},
        Route{"Persist", &IID_IPersist, S_OK}, Route{"MediaSeeking", &IID_IMediaSeeking, S_OK},
        Route{"MediaPosition", &IID_IMediaPosition, S_OK},
        Route{"ReferenceClock", &IID_IReferenceClock, S_OK}, Route{"Unknown", &IID_IUnknown, S_OK},
        // The pin is reached through EnumPins and FindPin only.
        Route{"Pin", &IID_IPin, E_NOINTERFACE}, Route{"MemInputPin", &IID_IMemInputPin, E_NOINTERFACE},
        Route{"QualityControl", &IID_IQualityControl, E_NOINTERFACE},
        Route{"MovieSetup", &IID_IAMovieSetup, E_NOINTERFACE},
        Route{"Dispatch", &IID_IDispatch, E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST(WriterFilterObject, NullResultPointerIsRefused) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
    EXPECT_EQ(filter->QueryInterface(IID_IReferenceClock, nullptr), E_POINTER);
}

TEST(WriterFilterObject, ReportsTheFileWritersClassId) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    CLSID classId = GUID_NULL;
    ASSERT_EQ(filter->GetClassID(&classId), S_OK);
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_FileWriter));
}

TEST(WriterFilterObject, SeekingAndPositionShareOnePassThrough) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ComPtr<IMediaSeeking> seeking = Query<IMediaSeeking>(filter.Get(), IID_IMediaSeeking);
    ComPtr<IMediaPosition> position = Query<IMediaPosition>(filter.Get(), IID_IMediaPosition);
    ASSERT_TRUE(seeking && position);
    EXPECT_EQ(Query<IMediaSeeking>(position.Get(), IID_IMediaSeeking).Get(), seeking.Get());
    EXPECT_EQ(Query<IMediaSeeking>(filter.Get(), IID_IMediaSeeking).Get(), seeking.Get());
    EXPECT_EQ(Query<IMediaPosition>(filter.Get(), IID_IMediaPosition).Get(), position.Get());
    // Nothing upstream: the pass-through has no one to ask.
    LONGLONG duration = 0;
    EXPECT_TRUE(FAILED(seeking->GetDuration(&duration)));
}

TEST(WriterFilterObject, TheFilterAndThePinGiveTheSameClock) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ComPtr<IPin> pin = InputPin(filter.Get());
    ComPtr<IReferenceClock> fromPin = Query<IReferenceClock>(pin.Get(), IID_IReferenceClock);
    ComPtr<IReferenceClock> fromFilter = Query<IReferenceClock>(filter.Get(), IID_IReferenceClock);
    ASSERT_TRUE(fromPin);
    EXPECT_EQ(fromFilter.Get(), fromPin.Get());
    EXPECT_EQ(Query<IReferenceClock>(filter.Get(), IID_IReferenceClock).Get(), fromPin.Get());
    EXPECT_EQ(Query<IBaseFilter>(fromPin.Get(), IID_IBaseFilter).Get(), filter.Get());
}

TEST(WriterFilterObject, HasOnePinNamedInput) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    auto* base = static_cast<CBaseFilter*>(filter.Get());
    EXPECT_EQ(base->GetPinCount(), 1);
    EXPECT_NE(base->GetPin(0), nullptr);
    EXPECT_EQ(base->GetPin(1), nullptr);
    EXPECT_EQ(base->GetPin(-1), nullptr);

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Receive()), S_OK);
    IPin* fetched[2] = {};
    ULONG count = 0;
    EXPECT_EQ(pins->Next(2, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    ComPtr<IPin> enumerated;
    enumerated.Attach(fetched[0]);
    EXPECT_EQ(InputPin(filter.Get()).Get(), enumerated.Get());

    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(enumerated->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    ComPtr<IPin> none;
    EXPECT_EQ(filter->FindPin(WIDE("Output"), none.Receive()), VFW_E_NOT_FOUND);
}

TEST(WriterFilterObject, WriterFlagTakesEveryValue) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ComPtr<IWriterFlag> flag = Query<IWriterFlag>(filter.Get(), IID_IWriterFlag);
    for (DWORD value : {0u, 1u, 0x100u, 0xFFFFFFFFu}) {
        EXPECT_EQ(flag->SetWriterFlag(value), S_OK) << value;
    }
}

TEST(WriterFilterObject, ReservedConfigMethodIsNotImplemented) {
    ComPtr<IBaseFilter> filter = CreateFilter();
    ComPtr<IEncoderConfig> config = Query<IEncoderConfig>(filter.Get(), IID_IEncoderConfig);
    EXPECT_EQ(config->Reserved(nullptr), E_NOTIMPL);
}

} // namespace
