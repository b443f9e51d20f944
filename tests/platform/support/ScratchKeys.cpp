// SPDX-License-Identifier: LGPL-2.1-or-later
// The test key tree: made below Software\ScrivaneTest and removed again, parent included once empty.
#include "tests/platform/support/ScratchKeys.h"

#include <gtest/gtest.h>

TestKey::TestKey(HKEY root, const std::string& name)
    : root_(root), path_("Software\\ScrivaneTest\\" + name + "-" + std::to_string(GetCurrentProcessId())) {
    SHDeleteKeyA(root_, path_.c_str());
    const LSTATUS status =
        RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle_.Out(), nullptr);
    EXPECT_EQ(ERROR_SUCCESS, status) << "creating " << path_;
}

TestKey::~TestKey() {
    handle_.Reset();
    SHDeleteKeyA(root_, path_.c_str());
    SHDeleteEmptyKeyA(root_, "Software\\ScrivaneTest");
}
