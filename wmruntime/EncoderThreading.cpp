// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading how the runtime spreads its encoding over threads from the environment and the user's registry.
#include "wmruntime/EncoderThreading.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/win32.h"
#include "wmruntime/UsableProcessors.h"

namespace wmruntime {

namespace {

const char kSettingsKey[] = "Software\\Scrivane\\Runtime";
const char kThreadsValue[] = "EncoderThreads";
const char kThreadsVariable[] = "SCRIVANE_ENCODER_THREADS";
// Far beyond the cores of any machine this runs on; a larger number is a typo, not a wish.
const unsigned kMostThreads = 256;

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using ScopedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

unsigned FromEnvironment() {
    const char* text = std::getenv(kThreadsVariable);
    if (!text || !*text) {
        return 0;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == '\0' && text[0] != '-'
               ? static_cast<unsigned>(std::min<unsigned long>(value, kMostThreads))
               : 0;
}

unsigned FromRegistry() {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return 0;
    }
    const ScopedKey key(opened);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(key.get(), kThreadsValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return 0;
    }
    return std::min<unsigned>(value, kMostThreads);
}

} // namespace

EncoderThreading EncoderThreading::Read() {
    EncoderThreading settings;
    settings.threads = FromEnvironment();
    if (settings.threads == 0) {
        settings.threads = FromRegistry();
    }
    if (settings.threads == 0) {
        settings.threads = UsableProcessors();
    }
    return settings;
}

} // namespace wmruntime
