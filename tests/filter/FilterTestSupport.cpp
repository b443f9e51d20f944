// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared pieces of the filter tests.
#include "tests/filter/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filter/WriterFilterObject.h"
#ifndef _WIN32
#include "platform/linux/helpers/paths.h"
#endif

namespace filtertest {

ComPtr<IBaseFilter> CreateFilter() {
    HRESULT hr = S_OK;
    CUnknown* object = WriterFilterObject::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> filter;
    if (!object) {
        return filter;
    }
    object->NonDelegatingAddRef();
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    object->NonDelegatingRelease();
    return filter;
}

ComPtr<IPin> InputPin(IBaseFilter* filter) {
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(WIDE("Input"), pin.Receive()), S_OK);
    return pin;
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Receive()))) {
        return ComPtr<IPin>();
    }
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        ComPtr<IPin> held;
        held.Attach(pin);
        PIN_DIRECTION pinDirection = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            return held;
        }
    }
    return ComPtr<IPin>();
}

WideString Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    WideString result(static_cast<size_t>(length), 0);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], length);
    result.resize(static_cast<size_t>(length - 1));
    return result;
}

std::string Narrow(const WCHAR* text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.resize(static_cast<size_t>(length - 1));
    return result;
}

std::string HostPath(const std::string& windowsPath) {
#ifdef _WIN32
    return windowsPath;
#else
    return platform::HostPathFromWindows(windowsPath.c_str());
#endif
}

bool Exists(const std::string& windowsPath) {
    return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectoryPath(const std::string& windowsPath) {
    const DWORD attributes = GetFileAttributesA(windowsPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFile(const std::string& windowsPath, bool readOnly) {
    {
        std::ofstream file(HostPath(windowsPath), std::ios::binary);
        file << "old contents";
        ASSERT_TRUE(file.good()) << windowsPath;
    }
    if (readOnly) {
        ASSERT_TRUE(SetFileAttributesA(windowsPath.c_str(), FILE_ATTRIBUTE_READONLY)) << windowsPath;
    }
}

void RemoveTree(const std::string& windowsPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = HostPath(windowsPath);
    if (!fs::exists(root, error)) {
        return;
    }
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add, error);
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
    }
    fs::remove_all(root, error);
}

std::string ShareDirectory(const std::string& server, const std::string& share) {
#ifdef _WIN32
    // Wine reaches \\server\share through its prefix's dosdevices/unc/server/share.
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix) {
        return "";
    }
    return std::string("Z:") + prefix + "/dosdevices/unc/" + server + "/" + share;
#else
    return platform::PrefixDirectory() + "/unc/" + server + "/" + share;
#endif
}

TestSample::TestSample(LONG length, REFERENCE_TIME start, REFERENCE_TIME stop)
    : data(static_cast<size_t>(std::max<LONG>(length, 0))), actualLength(length), start(start), stop(stop) {
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<BYTE>(i);
    }
}

TestSample& TestSample::Untimed(HRESULT result) {
    timeResult = result;
    return *this;
}

TestSample& TestSample::NullPointer() {
    nullPointer = true;
    return *this;
}

TestSample& TestSample::Length(LONG length) {
    actualLength = length;
    return *this;
}

HRESULT STDMETHODCALLTYPE TestSample::QueryInterface(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample)) {
        *object = static_cast<IMediaSample*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestSample::GetPointer(BYTE** buffer) {
    *buffer = nullPointer ? nullptr : data.data();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSample::GetTime(REFERENCE_TIME* startTime, REFERENCE_TIME* stopTime) {
    if (SUCCEEDED(timeResult)) {
        *startTime = start;
        *stopTime = stop;
    }
    return timeResult;
}

HRESULT STDMETHODCALLTYPE TestSample::GetMediaType(AM_MEDIA_TYPE** type) {
    *type = nullptr;
    return S_FALSE;
}

} // namespace filtertest
