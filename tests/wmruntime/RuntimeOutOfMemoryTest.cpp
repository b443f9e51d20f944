// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime when memory runs out: a whole encoding run (profile, writer, input, attributes, samples, end)
// with its first, second, third, ... allocation failing, on one encoder thread and on several, until a run
// needs no more than it was allowed. Every run ends with success or the out-of-memory result of the call
// that failed, never an exception out of a COM method or an abort on an encoder thread, and what the file
// holds is a readable ASF file whenever writing began. This program replaces the global operator new, so
// it runs alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/allocation/FailingAllocations.h"
#include "tests/wmruntime/AsfInspector.h"
#include "tests/wmruntime/RuntimeClient.h"
#include "platform/linux/helpers/paths.h"

namespace {

bool OutOfMemory(HRESULT hr) {
    return hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
}

// One encoding run as the filter makes it, each call's result checked: the first failure, with its step.
// Everything the test itself needs is made before the run, so that only the runtime and the platform meet
// the failing allocations.
HRESULT EncodeOnce(const FileRequest& request, const std::u16string& windowsName,
                   const std::vector<uint8_t>& pcm, const char** step) {
    *step = "WMCreateWriter";
    ComPtr<IWMWriter> writer = NewWriter();
    if (!writer) {
        return E_OUTOFMEMORY; // the export answers nothing else for a writer it cannot make
    }
    *step = "profile";
    ComPtr<IWMProfile> profile = BuildProfile(request.profile);
    if (!profile) {
        return E_FAIL;
    }
    *step = "SetProfile";
    HRESULT hr = writer->SetProfile(profile.Get());
    if (SUCCEEDED(hr)) {
        *step = "SetInputProps";
        hr = SetPcmInput(writer.Get(), request.input);
    }
    ComPtr<IWMHeaderInfo> header;
    if (SUCCEEDED(hr)) {
        *step = "SetAttribute";
        hr = writer->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(header.Receive()));
    }
    if (SUCCEEDED(hr)) {
        static const WCHAR title[] = u"A title";
        hr = header->SetAttribute(0, g_wszWMTitle, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title),
                                  sizeof title);
    }
    if (SUCCEEDED(hr)) {
        *step = "SetOutputFilename";
        hr = writer->SetOutputFilename(windowsName.c_str());
    }
    if (SUCCEEDED(hr)) {
        *step = "BeginWriting";
        hr = writer->BeginWriting();
    }
    if (FAILED(hr)) {
        return hr;
    }
    *step = "WriteSample";
    const DWORD bytesPerSecond = request.input.sampleRate * request.input.channels * (request.input.bits / 8);
    hr = WriteSamples(writer.Get(), pcm, request.chunkBytes, bytesPerSecond);
    const HRESULT ended = writer->EndWriting();
    if (SUCCEEDED(hr)) {
        *step = "EndWriting";
        hr = ended;
    }
    return hr;
}

struct Sweep {
    const char* name;
    const char* threads; // SCRIVANE_ENCODER_THREADS
};

void PrintTo(const Sweep& sweep, std::ostream* out) {
    *out << sweep.name;
}

class RuntimeOutOfMemoryTest : public ::testing::TestWithParam<Sweep> {};

TEST_P(RuntimeOutOfMemoryTest, EveryRunEndsInSuccessOrOutOfMemory) {
    setenv("SCRIVANE_ENCODER_THREADS", GetParam().threads, 1);
    FileRequest request;
    request.profile.format = {false, 64000, 44100, 2, 1};
    request.input = {44100, 2, 16};
    request.chunkBytes = 8820;
    // A quarter of a second: several packets, and on several threads more than one segment.
    const std::vector<uint8_t> pcm(44100 / 4 * 4, 0x11);
    const std::string path = ScratchDirectory() + "/out-of-memory-" + GetParam().threads + ".wma";
    ASSERT_TRUE(NewWriter()) << "the runtime module loads"; // loaded once, outside the sweep
    // So is any module the encoder loads, whose libraries' initializers are not the runtime's to answer for.
    ASSERT_TRUE(BuildProfile(request.profile)) << "the encoder's formats are there";
    const std::string windowsPath = platform::WindowsPathFromHost(path);
    const std::u16string windowsName(windowsPath.begin(), windowsPath.end());
    long failures = 0;
    for (long allowed = 0;; ++allowed) {
        std::filesystem::remove(path);
        const char* step = "none";
        HRESULT hr = E_UNEXPECTED;
        bool threw = false;
        failingallocations::Arm(allowed);
        try {
            hr = EncodeOnce(request, windowsName, pcm, &step);
        } catch (...) {
            threw = true;
        }
        const bool failed = failingallocations::Disarm();
        ASSERT_FALSE(threw) << "an exception left the runtime with " << allowed << " allocations allowed";
        if (!failed) {
            EXPECT_EQ(S_OK, hr) << "with every allocation granted, at " << step;
            break;
        }
        ++failures;
        // The helper answers E_FAIL itself when it could not build the profile.
        const bool expected =
            SUCCEEDED(hr) || OutOfMemory(hr) || (std::string(step) == "profile" && hr == E_FAIL);
        EXPECT_TRUE(expected) << step << " answered 0x" << std::hex << hr << std::dec << " with " << allowed
                              << " allocations allowed";
        if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) {
            AsfFacts facts;
            std::string problem;
            EXPECT_TRUE(InspectAsf(path, &facts, &problem))
                << problem << " after " << step << " failed with " << allowed << " allocations allowed";
        }
    }
    EXPECT_GT(failures, 100) << "the sweep reached the runtime";
}

INSTANTIATE_TEST_SUITE_P(Threads, RuntimeOutOfMemoryTest,
                         ::testing::Values(Sweep{"OneThread", "1"}, Sweep{"ThreeThreads", "3"}),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

} // namespace
