// The encoder's thread count: the environment over the user's registry over the machine's cores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/win32.h"
#include "wmruntime/EncoderSettings.h"

namespace {

const char kKey[] = "Software\\Scrivane\\Runtime";

struct SettingsCase {
    const char* environment; // SCRIVANE_ENCODER_THREADS, or null when unset
    std::optional<DWORD> registry;
    unsigned expected; // 0: the machine's cores
};

class ThreadSetting : public testing::TestWithParam<SettingsCase> {
protected:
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
        EXPECT_EQ(RegSetValueExA(key, "EncoderThreads", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(value)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(wmruntime::EncoderSettings::Read().threads, test.expected ? test.expected : cores);
}

INSTANTIATE_TEST_SUITE_P(Sources, ThreadSetting,
                         testing::Values(SettingsCase{nullptr, std::nullopt, 0}, SettingsCase{nullptr, 3, 3},
                                         SettingsCase{"5", 3, 5}, SettingsCase{"1", std::nullopt, 1},
                                         SettingsCase{"0", 3, 3}, SettingsCase{"many", 3, 3},
                                         SettingsCase{"-2", std::nullopt, 0}, SettingsCase{"", 2, 2},
                                         SettingsCase{nullptr, 0, 0},
                                         SettingsCase{"100000", std::nullopt, 256}));

} // namespace
