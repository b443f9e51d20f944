// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared pieces of the filter tests: the filter object made by its creation function, a scripted media
// sample, and helpers for names and Windows paths. Graph stand-ins and the test source come from tests/baseclasses.
#pragma once

#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/dshow.h"

namespace filtertest {
using WideString = std::basic_string<WCHAR>;

// A new filter object with one reference for the caller, made as the class factory makes it.
ComPtr<IBaseFilter> CreateFilter();

template <class T> ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    object->QueryInterface(iid, result.ReceiveVoid());
    return result;
}

// The filter's one pin.
ComPtr<IPin> InputPin(IBaseFilter* filter);
// A filter's first pin of a direction; none when it has no such pin.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);

WideString Wide(const std::string& text);
std::string Narrow(const WCHAR* text);

// Files for the path tests, named by Windows paths on both targets.
std::string HostPath(const std::string& windowsPath);
bool Exists(const std::string& windowsPath);
bool IsDirectoryPath(const std::string& windowsPath);
void MakeFile(const std::string& windowsPath, bool readOnly = false);
// Removes a file or a directory with everything in it, read-only files included; nothing when absent.
void RemoveTree(const std::string& windowsPath);
// Where the files of the network share \\server\share live, as a path std::filesystem takes ("" when a test
// cannot make one: Windows outside Wine).
std::string ShareDirectory(const std::string& server, const std::string& share);

// A media sample with scripted answers. It lives on the stack: its reference count is not used.
class TestSample : public IMediaSample {
public:
    // Bytes 0, 1, 2, ... of the given length, timed [start, stop).
    TestSample(LONG length, REFERENCE_TIME start, REFERENCE_TIME stop);

    TestSample& Untimed(HRESULT timeResult = VFW_E_SAMPLE_TIME_NOT_SET);
    TestSample& NullPointer();
    TestSample& Length(LONG actualLength);
    const std::vector<BYTE>& Data() const { return data; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override { return static_cast<LONG>(data.size()); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return actualLength; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    std::vector<BYTE> data;
    LONG actualLength;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    HRESULT timeResult = S_OK;
    bool nullPointer = false;
};

} // namespace filtertest
