// SPDX-License-Identifier: LGPL-2.1-or-later
// Entry point of the platform-service test programs: runs a child entry point when asked (ChildProcess.h),
// the tests otherwise.
#include <gtest/gtest.h>

#include "tests/platform/support/ChildProcess.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    if (childprocess::Dispatch(argc, argv, exitCode)) {
        return exitCode;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
