// SPDX-License-Identifier: LGPL-2.1-or-later
// Test access to the recording runtime.
#include "tests/support/recording/RecordingRuntime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

// Gives a test its hold on the recording runtime and turns the runtime's text log into values to
// compare. The constructor loads the module, asks it for its control object and resets it, and
// everything else goes through that object. Log fetches the whole text and splits it into lines;
// Calls and CallNames filter those lines, and Field, Number and Bytes take one line apart.
RecordingRuntime::RecordingRuntime() {
    // The stream's language tag comes from a COM object; the test thread joins the multithreaded apartment
    // once and stays in it.
    static const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)com;
    // The handle is not released here, so the module stays loaded for as long as tests use the
    // control object.
    HMODULE module = LoadLibraryA("wmvcore.dll");
    if (module == nullptr) {
        ADD_FAILURE() << "the recording runtime wmvcore.dll did not load, error " << GetLastError();
        std::abort();
    }
    // This export tells the double from a wmvcore.dll that merely has the right name.
    FARPROC address = GetProcAddress(module, "RecordingRuntimeControl");
    if (address == nullptr) {
        ADD_FAILURE() << "wmvcore.dll is not the recording runtime";
        std::abort();
    }
    control = reinterpret_cast<RecordingControlFunction>(reinterpret_cast<void (*)()>(address))();
    // A second RecordingRuntime in the same process gets the same loaded module, so calls logged
    // earlier would show up without this reset.
    control->Reset();
}

std::vector<std::string> RecordingRuntime::Log() const {
    // A streaming graph logs calls on its own threads: the log may grow between asking its size and copying
    // it, and a copy that does not fit copies nothing, so the copy is tried again at the new size.
    std::string text;
    for (DWORD size = control->CopyLog(nullptr, 0), needed = 0;; size = needed) {
        text.assign(size, '\0');
        needed = control->CopyLog(&text[0], size);
        // The returned size counts the terminating null: a log of 10 characters needs 11. If it
        // grows to 25 before the copy, 26 comes back, which exceeds 11, and the loop runs again
        // with 26.
        if (needed <= size) {
            text.resize(needed - 1);
            break;
        }
    }
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> RecordingRuntime::CallNames() const {
    std::vector<std::string> names;
    for (const std::string& line : Log()) {
        // A line without a space is kept whole, as find then gives npos.
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

std::vector<std::string> RecordingRuntime::Calls(const std::string& call) const {
    std::vector<std::string> lines;
    for (const std::string& line : Log()) {
        // The added space keeps "Writer.Write" from matching "Writer.WriteSample"; the equality
        // test covers a call logged without arguments.
        if (line == call || line.compare(0, call.size() + 1, call + " ") == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string RecordingRuntime::Field(const std::string& line, const std::string& key) {
    // With the leading space, "size" does not match inside "maxsize=".
    const std::string start = " " + key + "=";
    const size_t at = line.find(start);
    if (at == std::string::npos) {
        return "";
    }
    size_t begin = at + start.size();
    if (begin < line.size() && line[begin] == '"') {
        ++begin;
        return line.substr(begin, line.find('"', begin) - begin);
    }
    // For the last field find gives npos, and substr stops at the end of the line.
    return line.substr(begin, line.find(' ', begin) - begin);
}

unsigned long long RecordingRuntime::Number(const std::string& line, const std::string& key) {
    // An absent field reads as 0, just like a logged 0.
    return std::strtoull(Field(line, key).c_str(), nullptr, 10);
}

std::vector<BYTE> RecordingRuntime::Bytes(const std::string& line, const std::string& key) {
    const std::string hex = Field(line, key);
    std::vector<BYTE> bytes;
    // Takes two digits per byte, so "0aff" gives 10 and 255.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<BYTE>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    return bytes;
}

void RecordingRuntime::UseCodec(const std::vector<RecordingFormat>& constantFormats,
                                const std::vector<RecordingFormat>& qualityFormats) const {
    control->ClearCodecs();
    const DWORD codec = control->AddCodec();
    for (const RecordingFormat& format : constantFormats) {
        control->AddFormat(codec, FALSE, &format);
    }
    for (const RecordingFormat& format : qualityFormats) {
        control->AddFormat(codec, TRUE, &format);
    }
}

RecordingFormat AudioFormat(DWORD samplesPerSec, WORD channels, WORD bits, DWORD avgBytesPerSec,
                            DWORD bitRate, WORD formatTag) {
    return RecordingFormat{
        WMFORMAT_WaveFormatEx, formatTag, channels, samplesPerSec, avgBytesPerSec, 2048, bits, 10, bitRate};
}

std::string TestFileName(const char* extension) {
    // There is a current test only while one runs, so this must be called from inside a test.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name() + extension;
    for (char& c : name) {
        // Parameterized tests have slashes in their names, which would read as directories.
        if (c == '/') {
            c = '-';
        }
    }
    DeleteFileA(name.c_str());
    return name;
}

bool FileExists(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}
