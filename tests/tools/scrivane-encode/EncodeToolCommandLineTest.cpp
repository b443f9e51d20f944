// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of scrivane-encode as a user meets it.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

namespace encode_test {
namespace {

TEST_F(EncodeToolTest, HelpShowsExamplesAndExitStatuses) {
    const ToolRun run = Run("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("examples:\n  scrivane-encode "), std::string::npos) << run.output;
    for (const char* status :
         {"    11  the output exists", "    12  the input ended early", "   129  stopped by SIGHUP",
          "   130  stopped by Ctrl-C", "   143  stopped by SIGTERM"}) {
        EXPECT_NE(run.output.find(status), std::string::npos) << status << " in\n" << run.output;
    }
}

} // namespace
} // namespace encode_test
