// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane.ax exports the library under the platform compiler's decorated names, and the calling conventions
// behind them are the platform compiler's.
#include <gtest/gtest.h>

#include "tests/componentlib/LibraryExports.h"

namespace componentlib_test {
namespace {

#ifdef _WIN32

TEST(ExportsTest, EveryDecoratedNameResolves) {
    ASSERT_EQ(33u, DecoratedExportNames().size());
    for (const char* name : DecoratedExportNames()) {
        EXPECT_NE(nullptr, GetProcAddress(LibraryModule(), name)) << name;
    }
}

TEST(ExportsTest, ConstructorReturnsTheObject) {
    SharedBlock block;
    EXPECT_EQ(block.Object(), block.ConstructorResult());
}

#endif

// Arguments pushed by the caller and removed by the callee: a wrong convention or a wrong alias shows as a
// wrong result or a broken stack on the next call.
TEST(ExportsTest, CallsThroughTheExportsReturnTheirResults) {
    const LibraryExports& ov = Library();
    const GUID id = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    char text[39] = {};
    EXPECT_EQ(OVRESULT_OK, ov.OVConvertCLSIDToString(id, text, sizeof text));
    EXPECT_STREQ("{01234567-89AB-CDEF-0123-456789ABCDEF}", text);

    unsigned long needed = 0;
    EXPECT_EQ(OVRESULT_OK, ov.OVQueryRegistrySubKeyNameForComponent(id, nullptr, 0, &needed));
    EXPECT_EQ(sizeof "SOFTWARE\\Orvell Tech\\Component Installed\\{01234567-89AB-CDEF-0123-456789ABCDEF}",
              needed);
    EXPECT_EQ(OVRESULT_INVALID_PARAMETER, ov.OVSetIniFileStringValueData(nullptr, "s", "k", "v"));
    EXPECT_EQ(0, ov.OVMeasureTiming(0, nullptr, nullptr, nullptr, nullptr, nullptr));
}

} // namespace
} // namespace componentlib_test
