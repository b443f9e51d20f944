// SPDX-License-Identifier: LGPL-2.1-or-later
// COM basics: per-thread initialisation counts, the task allocator, GUID text both ways, new GUIDs, BSTRs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/com.h"

namespace {

typedef std::basic_string<OLECHAR> OleString;

const OLECHAR unknownText[] = WIDE("{00000000-0000-0000-C000-000000000046}");

TEST(CoInitializeEx, CountsPerThreadAndRefusesTheOtherModel) {
    // On a thread of its own, so that nothing else has initialised it.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE); // not counted
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); // fully uninitialised: a new start
        CoUninitialize();
    }).join();
}

TEST(GuidText, RoundTripsInTheBracedUpperCaseForm) {
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(IID_IUnknown, &text), S_OK);
    EXPECT_EQ(OleString(text), OleString(unknownText));
    CoTaskMemFree(text);
    ASSERT_EQ(StringFromIID(IID_IClassFactory, &text), S_OK);
    EXPECT_EQ(OleString(text), OleString(WIDE("{00000001-0000-0000-C000-000000000046}")));
    CoTaskMemFree(text);

    GUID made;
    ASSERT_EQ(CoCreateGuid(&made), S_OK);
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(made, buffer, 38), 0); // no room for the terminator
    ASSERT_EQ(StringFromGUID2(made, buffer, 39), 39);
    CLSID parsed;
    ASSERT_EQ(CLSIDFromString(buffer, &parsed), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, made));
    IID parsedIid;
    ASSERT_EQ(IIDFromString(buffer, &parsedIid), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsedIid, made));

    ASSERT_EQ(CLSIDFromString(WIDE("{00000000-0000-0000-c000-000000000046}"), &parsed), S_OK); // either case
    EXPECT_TRUE(IsEqualGUID(parsed, IID_IUnknown));
    ASSERT_EQ(CLSIDFromString(nullptr, &parsed), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, CLSID_NULL));
}

TEST(GuidText, RefusesWhatIsNotABracedGuid) {
    struct Case {
        const OLECHAR* text;
        HRESULT clsidResult;
        HRESULT iidResult; // E_INVALIDARG: the IID is left untouched
    };
    const Case cases[] = {
        {WIDE("{00000000-0000-0000-C000-000000000046}x"), CO_E_CLASSSTRING, E_INVALIDARG},
        {WIDE("{00000000-0000-0000-C000-000000000046"), CO_E_CLASSSTRING, E_INVALIDARG},
        {WIDE("00000000-0000-0000-C000-000000000046"), CO_E_CLASSSTRING, E_INVALIDARG},
        {WIDE(""), CO_E_CLASSSTRING, E_INVALIDARG},
        {WIDE("{00000000-0000-0000-C000-00000000004G}"), CO_E_CLASSSTRING, CO_E_IIDSTRING},
        {WIDE("{0000000-00000-0000-C000-000000000046}"), CO_E_CLASSSTRING, CO_E_IIDSTRING},
    };
    for (const Case& c : cases) {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.clsidResult);
        IID iid = IID_IClassFactory;
        EXPECT_EQ(IIDFromString(c.text, &iid), c.iidResult);
        if (c.iidResult == E_INVALIDARG) {
            EXPECT_TRUE(IsEqualGUID(iid, IID_IClassFactory));
        }
    }
}

TEST(CoCreateGuid, MakesDistinctVersionFourGuids) {
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(IsEqualGUID(a, b));
    for (const GUID& g : {a, b}) {
        EXPECT_EQ(g.Data3 >> 12, 4);        // version 4: random
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80); // RFC 4122 variant
    }
}

TEST(TaskAllocator, AllocatesReallocatesAndFrees) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr); // frees the block
    CoTaskMemFree(nullptr);
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
}

TEST(Bstr, KeepsItsLengthInFrontAndATerminatorBehind) {
    const OLECHAR withZero[] = {'a', 0, 'b'};
    BSTR text = SysAllocStringLen(withZero, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(text[3], 0);
    DWORD bytes;
    std::memcpy(&bytes, reinterpret_cast<BYTE*>(text) - sizeof bytes, sizeof bytes);
    EXPECT_EQ(bytes, 6u);
    SysFreeString(text);

    text = SysAllocString(WIDE("hello"));
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(OleString(text), OleString(WIDE("hello")));
    SysFreeString(text);
    text = SysAllocStringLen(nullptr, 2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 2u);
    EXPECT_EQ(text[2], 0);
    SysFreeString(text);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

} // namespace
