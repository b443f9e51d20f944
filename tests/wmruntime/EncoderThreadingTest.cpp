// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's thread count: the environment over the user's registry over the processors this process may
// run on (its affinity and its cgroup's CPU limit).
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "wmruntime/EncoderThreading.h"
#include "wmruntime/UsableProcessors.h"

namespace {

// Plants the inputs that the thread count is drawn from, then checks what EncoderThreading::Read
// and CgroupProcessorLimit make of them. The variable, the registry key and the affinity mask
// outlive a single test, so the tests that change them clear or restore them; the cgroup cases use
// a scratch tree, passed in as the root. Read is called again after each change and has to see it.
// Defaults are compared with UsableProcessors(), since they depend on the machine.
const char kKey[] = "Software\\Scrivane\\Runtime";

struct SettingsCase {
    const char* environment; // SCRIVANE_ENCODER_THREADS, or null when unset
    std::optional<DWORD> registry;
    unsigned expected; // 0: the processors this process may run on
};

class ThreadSetting : public testing::TestWithParam<SettingsCase> {
protected:
    // Runs after a failed assertion too, so a row's variable or key does not leak into the next
    // row. The delete's result is ignored because rows without a registry value never made the
    // key.
    void TearDown() override {
        unsetenv("SCRIVANE_ENCODER_THREADS");
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }
};

TEST_P(ThreadSetting, ComesFromTheFirstSourceThatGivesOne) {
    const SettingsCase& test = GetParam();
    if (test.environment) {
        setenv("SCRIVANE_ENCODER_THREADS", test.environment, 1);
    }
    if (test.registry) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const DWORD value = *test.registry;
        // Only an expectation, so that the key is still closed when the write fails; the creation
        // above asserts because the rest needs its handle.
        EXPECT_EQ(RegSetValueExA(key, "EncoderThreads", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(value)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    EXPECT_EQ(wmruntime::EncoderThreading::Read().threads,
              test.expected ? test.expected : wmruntime::UsableProcessors());
}

// Text that is no positive number hands over to the registry, and a registry 0 hands over to the
// processors: "0" with 3 stored gives 3, "-2" with nothing stored gives the default. A count that
// is too large is cut to 256, not rejected.
INSTANTIATE_TEST_SUITE_P(Sources, ThreadSetting,
                         testing::Values(SettingsCase{nullptr, std::nullopt, 0}, SettingsCase{nullptr, 3, 3},
                                         SettingsCase{"5", 3, 5}, SettingsCase{"1", std::nullopt, 1},
                                         SettingsCase{"0", 3, 3}, SettingsCase{"many", 3, 3},
                                         SettingsCase{"-2", std::nullopt, 0}, SettingsCase{"", 2, 2},
                                         SettingsCase{nullptr, 0, 0},
                                         SettingsCase{"100000", std::nullopt, 256}));

// As `taskset -c` does to a process: the default follows the processors the thread may run on.
TEST(ThreadDefault, IsTheProcessorsOfTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> allowed;
    // The allowed processors need not start at 0 or be adjacent, so their numbers are collected:
    // from a mask of 2, 5 and 7 the loop below runs on 2, then on 2 and 5.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            allowed.push_back(cpu);
        }
    }
    for (size_t count = 1; count <= std::min<size_t>(2, allowed.size()); ++count) {
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (size_t i = 0; i < count; ++i) {
            CPU_SET(allowed[i], &narrowed);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof(narrowed), &narrowed), 0);
        const unsigned threads = wmruntime::EncoderThreading::Read().threads;
        // The full mask comes back before the comparison, so a mismatch leaves no later test on
        // fewer processors.
        ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
        // A CPU limit can be tighter than the mask: under a limit of one processor, two allowed
        // ones still give 1.
        EXPECT_EQ(threads, std::min<unsigned>(count, wmruntime::UsableProcessors()));
    }
    EXPECT_EQ(wmruntime::EncoderThreading::Read().threads, wmruntime::UsableProcessors());
}

// A cgroup tree in a scratch folder: each row writes limit files and reads the limit of one membership.
struct CgroupCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files; // path under the root, contents
    const char* membership;                                 // /proc/self/cgroup
    unsigned expected;                                      // processors; 0: no limit
};

class CgroupLimit : public testing::TestWithParam<CgroupCase> {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart, the case name keeps rows apart. The root
        // itself is not created, so the case without files also covers a missing folder.
        root = std::filesystem::temp_directory_path() /
               ("cgroup-limit-" + std::to_string(getpid()) + "-" + GetParam().name);
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_P(CgroupLimit, IsTheTightestQuotaOnTheCgroupsPath) {
    for (const auto& [path, contents] : GetParam().files) {
        const std::filesystem::path file = root / path;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the contents are written out
        // before the limit is read.
        std::ofstream(file) << contents;
    }
    EXPECT_EQ(wmruntime::CgroupProcessorLimit(root.string(), GetParam().membership), GetParam().expected);
}

// The limit is quota over period, rounded up: 150000 over 100000 is 1.5 and gives 2. A parent's
// quota binds its children, so 1 on a wins over 4 on a/b. In v1 only the cpu controller's line
// counts, and a quota of -1 means no limit.
INSTANTIATE_TEST_SUITE_P(
    Trees, CgroupLimit,
    testing::Values(CgroupCase{"v2Unlimited", {{"job/cpu.max", "max 100000\n"}}, "0::/job\n", 0},
                    CgroupCase{"v2TwoProcessors", {{"job/cpu.max", "200000 100000\n"}}, "0::/job\n", 2},
                    CgroupCase{"v2PartRoundsUp", {{"job/cpu.max", "150000 100000\n"}}, "0::/job\n", 2},
                    CgroupCase{"v2ParentTighter",
                               {{"a/cpu.max", "100000 100000\n"}, {"a/b/cpu.max", "400000 100000\n"}},
                               "0::/a/b\n",
                               1},
                    CgroupCase{"v2NoFile", {}, "0::/job\n", 0},
                    CgroupCase{"v1Quota",
                               {{"cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
                                {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
                               "4:memory:/job\n3:cpu,cpuacct:/job\n",
                               3},
                    CgroupCase{"v1NoQuota",
                               {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
                               "1:cpu:/\n",
                               0},
                    CgroupCase{"v1OtherControllerOnly",
                               {{"memory/job/cpu.cfs_quota_us", "100000\n"},
                                {"memory/job/cpu.cfs_period_us", "100000\n"}},
                               "4:memory:/job\n",
                               0}),
    [](const testing::TestParamInfo<CgroupCase>& info) { return std::string(info.param.name); });

} // namespace
