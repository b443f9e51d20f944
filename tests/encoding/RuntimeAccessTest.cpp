// SPDX-License-Identifier: LGPL-2.1-or-later
// Runtime access: export lookup, its loader errors, and the creation functions' pass-through of failures.
#include <gtest/gtest.h>

#include "platform/ComPtr.h"
#include "encoding/RuntimeAccess.h"
#include "tests/support/recording/RecordingRuntime.h"

namespace {

TEST(RuntimeAccessTest, FindsTheRuntimesExports) {
    RecordingRuntime runtime;
    FARPROC address = nullptr;
    EXPECT_EQ(LoadRuntimeExport("WMCreateWriter", &address), S_OK);
    EXPECT_NE(address, nullptr);
}

TEST(RuntimeAccessTest, MissingExportIsTheLoadersErrorAsAnHresult) {
    RecordingRuntime runtime;
    FARPROC address = reinterpret_cast<FARPROC>(1);
    EXPECT_EQ(LoadRuntimeExport("WMNoSuchExport", &address), static_cast<HRESULT>(0x8007007F));
    EXPECT_EQ(address, nullptr);
}

TEST(RuntimeAccessTest, CreationFailuresPassThrough) {
    RecordingRuntime runtime;
    const HRESULT refused = static_cast<HRESULT>(0xC00D0018);
    runtime->FailCall("Runtime.WMCreateWriter", "", refused, 0, 1);
    runtime->FailCall("Runtime.WMCreateProfileManager", "", E_OUTOFMEMORY, 0, 1);
    ComPtr<IWMWriter> writer;
    ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(CreateWriter(writer.Receive()), refused);
    EXPECT_EQ(CreateProfileManager(manager.Receive()), E_OUTOFMEMORY);
    EXPECT_FALSE(writer);
    EXPECT_FALSE(manager);

    EXPECT_EQ(CreateWriter(writer.Receive()), S_OK);
    EXPECT_EQ(CreateProfileManager(manager.Receive()), S_OK);
    EXPECT_TRUE(writer && manager);
    writer.Reset();
    manager.Reset();
    EXPECT_EQ(runtime->LiveObjects(), 0);
}

} // namespace
