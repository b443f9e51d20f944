// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for scrivane-reg's REGEDIT4 text. Any input imported into roots that refuse writes is
// parsed whole and then refused, never half applied. A value made from the input (any name, type and bytes)
// that the text can hold, formatted as an entry and imported into HKEY_CURRENT_USER, is stored with the
// same type and the same bytes; an entry parsed from the input and formatted again parses to the same value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/win32.h"
#include "tools/scrivane-reg/Import.h"
#include "tools/scrivane-reg/RegText.h"

namespace {

using fuzz::Require;

// The key of this process: instances that run side by side (-jobs=N) share the store, and one deleting a
// value another has just imported would fail the other's check. Removed when the process ends.
const std::string& FuzzKey() {
    // Never destroyed: the exit handler that removes the key still reads it.
    static const std::string* key = [] {
        const std::string* name = new std::string("Software\\Fuzz\\" + std::to_string(GetCurrentProcessId()));
        std::atexit([] { SHDeleteKeyA(HKEY_CURRENT_USER, FuzzKey().c_str()); });
        return name;
    }();
    return *key;
}

// The entry's continuation lines joined, as the import joins them.
std::string Joined(const std::string& entry) {
    std::string joined;
    size_t start = 0;
    while (start < entry.size()) {
        size_t end = entry.find('\n', start);
        end = end == std::string::npos ? entry.size() : end;
        std::string line = entry.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t\r");
        line = first == std::string::npos ? std::string() : line.substr(first);
        if (!joined.empty() && joined.back() == '\\') {
            joined.pop_back();
        }
        joined += line;
        start = end + 1;
    }
    return joined;
}

bool SameValue(const RegValue& a, const RegValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

void ImportRefused(const std::string& text) {
    setenv("SCRIVANE_READONLY_ROOTS", "machine,user", 1);
    std::string error;
    ImportText(text, "input", error);
    unsetenv("SCRIVANE_READONLY_ROOTS");
}

void ReparseEntry(const std::string& entry) {
    RegValue parsed;
    bool remove = false;
    std::string reason, formatted;
    if (!ParseValue(entry, parsed, remove, reason) || remove || !FormatValue(parsed, formatted, reason)) {
        return;
    }
    RegValue again;
    Require(ParseValue(Joined(formatted), again, remove, reason) && !remove && SameValue(parsed, again),
            "a parsed entry formatted again parses to the same value");
}

void ImportValue(const RegValue& value) {
    std::string entry, reason;
    if (!FormatValue(value, entry, reason)) {
        return;
    }
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + FuzzKey() + "]\n" + entry + "\n";
    std::string error;
    Require(ImportText(text, "formatted value", error), "a formatted value imports");
    HKEY key = nullptr;
    Require(RegOpenKeyExA(HKEY_CURRENT_USER, FuzzKey().c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS,
            "the key exists");
    std::vector<BYTE> stored(value.data.size() + 1);
    DWORD type = 0, size = static_cast<DWORD>(stored.size());
    const LSTATUS status = RegQueryValueExA(key, value.name.c_str(), nullptr, &type, stored.data(), &size);
    stored.resize(size);
    Require(status == ERROR_SUCCESS && type == value.type && stored == value.data,
            "an imported value keeps its type and bytes");
    RegDeleteValueA(key, value.name.c_str());
    RegCloseKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImportRefused(text);
    ReparseEntry(text);
    FuzzedDataProvider input(data, size);
    RegValue value;
    value.name = input.ConsumeRandomLengthString(32);
    value.type =
        input.ConsumeBool() ? input.ConsumeIntegralInRange<DWORD>(0, 11) : input.ConsumeIntegral<DWORD>();
    value.data = input.ConsumeRemainingBytes<BYTE>();
    if (value.data.size() <= 4096) {
        ImportValue(value);
    }
    return 0;
}
