// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's default thread count on Windows: the processors of the process's affinity mask, as
// SetProcessAffinityMask (or start /affinity) narrows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/win32.h"
#include "wmruntime/UsableProcessors.h"

namespace {

TEST(UsableProcessors, AreTheProcessorsOfTheAffinityMask) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    std::vector<DWORD_PTR> allowed;
    for (DWORD_PTR bit = 1; bit != 0; bit <<= 1) {
        if (process & bit) {
            allowed.push_back(bit);
        }
    }
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(wmruntime::UsableProcessors(), allowed.size());
    for (size_t count = 1; count <= std::min<size_t>(2, allowed.size()); ++count) {
        DWORD_PTR narrowed = 0;
        for (size_t i = 0; i < count; ++i) {
            narrowed |= allowed[i];
        }
        ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), narrowed));
        const unsigned processors = wmruntime::UsableProcessors();
        ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
        EXPECT_EQ(processors, count);
    }
}

} // namespace
