// SPDX-License-Identifier: LGPL-2.1-or-later
// COM for the whole of a DirectShow test program, linked into each one.
#include <gtest/gtest.h>

#include "platform/com.h"

namespace {

// The streaming threads of the tests call into the graph directly, so the program lives in the
// multithreaded apartment.
class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

const ::testing::Environment* const g_com = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

} // namespace
