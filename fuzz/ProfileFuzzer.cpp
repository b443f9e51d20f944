// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for the profile (INI) functions: a file of any text, then writes and deletions of
// entries and sections through WritePrivateProfileStringA. After each write the same section and key read
// back the written value (trimmed, one pair of quotes removed, as reading gives it). Names and values are
// ones an INI file can hold: no line breaks, no '=' in a key, no key that would read as a comment or a
// section header.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/win32.h"

namespace {

using fuzz::Require;

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What reading gives for a written value.
std::string AsRead(const std::string& value) {
    const std::string trimmed = Trimmed(value);
    if (trimmed.size() >= 2 && (trimmed[0] == '"' || trimmed[0] == '\'') && trimmed.back() == trimmed[0]) {
        return trimmed.substr(1, trimmed.size() - 2);
    }
    return trimmed;
}

bool Holdable(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool HoldableKey(const std::string& key) {
    const std::string trimmed = Trimmed(key);
    return Holdable(key) && !trimmed.empty() && key.find('=') == std::string::npos && trimmed[0] != ';' &&
           trimmed[0] != '[';
}

// A file of this process's own, in memory where the machine has /dev/shm.
const std::string& FilePath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "Z:\\dev\\shm" : "Z:\\tmp") +
                                    "\\scrivane-profile-fuzz-" + std::to_string(getpid()) + ".ini";
    return path;
}

std::string Read(const std::string& section, const std::string& key) {
    std::vector<char> buffer(4096);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<default>", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), FilePath().c_str());
    return std::string(buffer.data(), length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string original = input.ConsumeRandomLengthString(2048);
    const std::string host = FilePath().substr(2);
    std::string hostPath = host;
    for (char& c : hostPath) {
        c = c == '\\' ? '/' : c;
    }
    if (FILE* file = std::fopen(hostPath.c_str(), "wb")) {
        std::fwrite(original.data(), 1, original.size(), file);
        std::fclose(file);
    }
    for (int step = 0; step < 6 && input.remaining_bytes() > 0; ++step) {
        const int action = input.ConsumeIntegralInRange(0, 3);
        const std::string section = input.ConsumeRandomLengthString(12);
        const std::string key = input.ConsumeRandomLengthString(12);
        const std::string value = input.ConsumeRandomLengthString(40);
        if (!Holdable(section) || !HoldableKey(key) || !Holdable(value) || value.size() >= 4000) {
            continue;
        }
        if (action <= 1) {
            Require(
                WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), FilePath().c_str()),
                "a write succeeds");
            Require(Read(section, key) == AsRead(value), "a written value reads back");
        } else {
            // A deletion takes the first entry or section of the name, so a file that repeats one may still
            // answer afterwards; deletions are here for the files they leave to later writes.
            WritePrivateProfileStringA(section.c_str(), action == 2 ? key.c_str() : nullptr, nullptr,
                                       FilePath().c_str());
        }
    }
    std::remove(hostPath.c_str());
    return 0;
}
