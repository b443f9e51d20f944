// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter object: creation, interface routing, the writer flag, IEncoderConfig, IWMHeaderInfo3 and the run
// control handed to the pin, and the lifetime that finishes an open run. The file sink is in FileSink.cpp.
#include "filter/WriterFilterObject.h"

#include <new>
#include <string>

#include "filter/AudioInputPin.h"
#include "filter/ErrorReport.h"
#include "filter/OutputPath.h"
#include "filter/WriterFilter.h"

CUnknown* WINAPI WriterFilterObject::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* object = new (std::nothrow) WriterFilterObject(outer, phr);
    if (!object) {
        *phr = E_OUTOFMEMORY;
    }
    return object;
}

WriterFilterObject::WriterFilterObject(LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(nullptr, outer), runControl(encodingLock, *this) {
    filter.reset(new (std::nothrow) WriterFilter(this, GetOwner(), &filterLock, phr));
    if (!filter) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    pin.reset(new (std::nothrow) AudioInputPin(this, filter.get(), &filterLock, &encodingLock, phr));
    if (!pin) {
        *phr = E_OUTOFMEMORY;
    }
}

WriterFilterObject::~WriterFilterObject() {
    // The graph may never have stopped the filter: the file is finished all the same.
    StopEncoding();
    pin.reset();
    filter.reset();
    positionPassThrough.reset();
    outputFileName.reset();
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    // Under the filter lock, so the pass-through and the clock are made at most once.
    CAutoLock lock(&filterLock);
    if (IsEqualIID(riid, IID_IWriterFlag)) {
        return GetInterface(static_cast<IWriterFlag*>(this), object);
    }
    if (IsEqualIID(riid, IID_IFileSinkFilter)) {
        return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    }
    if (IsEqualIID(riid, IID_IEncoderConfig)) {
        return GetInterface(static_cast<IEncoderConfig*>(this), object);
    }
    if (IsEqualIID(riid, IID_IWMHeaderInfo) || IsEqualIID(riid, IID_IWMHeaderInfo2) ||
        IsEqualIID(riid, IID_IWMHeaderInfo3)) {
        return GetInterface(static_cast<IWMHeaderInfo3*>(this), object);
    }
    if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
        return GetInterface(static_cast<ISupportErrorInfo*>(this), object);
    }
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist)) {
        return filter->NonDelegatingQueryInterface(riid, object);
    }
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        return QueryPositionInterface(riid, object);
    }
    if (IsEqualIID(riid, IID_IReferenceClock)) {
        return pin->NonDelegatingQueryInterface(riid, object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT WriterFilterObject::QueryPositionInterface(REFIID riid, void** object) {
    if (!positionPassThrough) {
        HRESULT hr = S_OK;
        std::unique_ptr<CPosPassThru> made(
            new (std::nothrow) CPosPassThru(nullptr, GetOwner(), &hr, static_cast<IPin*>(pin.get())));
        if (!made) {
            *object = nullptr;
            return E_OUTOFMEMORY;
        }
        // A failed pass-through is not kept: the next request tries again.
        if (FAILED(hr)) {
            *object = nullptr;
            return hr;
        }
        positionPassThrough = std::move(made);
    }
    return positionPassThrough->NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetWriterFlag(DWORD value) {
    CAutoLock lock(&filterLock);
    writerFlag = static_cast<BYTE>(value & 0xFF);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::InterfaceSupportsErrorInfo(REFIID riid) {
    return ReportsErrors(riid) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetEncoderSettings(EncoderSettings* settings) {
    const HRESULT hr = runControl.SetEncoderSettings(settings);
    if (FAILED(hr)) {
        return ReportError(IID_IEncoderConfig, hr,
                           settings ? "the encoder settings record is neither 24 nor 36 bytes long"
                                    : "no encoder settings record was given");
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetOutputFormatOverride(OutputFormatOverride* formatOverride) {
    const HRESULT hr = runControl.SetOutputFormatOverride(formatOverride);
    if (FAILED(hr)) {
        return ReportError(IID_IEncoderConfig, hr,
                           formatOverride ? "the output format is outside the limits (at most " +
                                                std::to_string(kOverrideMaxChannels) + " channels, " +
                                                std::to_string(kOverrideMaxBits) + " bits, " +
                                                std::to_string(kOverrideMaxRate) + " Hz); no override is left"
                                          : "no output format record was given");
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::Reserved(void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetAttributeCount(WORD streamNumber, WORD* count) {
    if (!count) {
        return E_POINTER;
    }
    if (streamNumber != 0) {
        return NS_E_INVALID_STREAM;
    }
    CAutoLock lock(&encodingLock);
    *count = attributes.Count();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name,
                                                                  WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                                                  BYTE* value, WORD* length) {
    if (!streamNumber) {
        return E_POINTER;
    }
    if (*streamNumber != 0) {
        return NS_E_INVALID_STREAM;
    }
    CAutoLock lock(&encodingLock);
    return attributes.GetByIndex(index, name, nameLength, type, value, length);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetAttributeByName(WORD* streamNumber, LPCWSTR name,
                                                                 WMT_ATTR_DATATYPE* type, BYTE* value,
                                                                 WORD* length) {
    if (!streamNumber) {
        return E_POINTER;
    }
    if (*streamNumber != 0) {
        return NS_E_INVALID_STREAM;
    }
    CAutoLock lock(&encodingLock);
    return attributes.GetByName(name, type, value, length);
}

template <typename Change> HRESULT WriterFilterObject::ChangeAttributes(WORD streamNumber, Change change) {
    if (streamNumber != 0) {
        return NS_E_INVALID_STREAM;
    }
    // The filter lock holds the state still; the run's writer has its header once the filter left Stopped.
    CAutoLock state(&filterLock);
    if (!filter->IsStopped()) {
        return NS_E_INVALID_REQUEST;
    }
    CAutoLock lock(&encodingLock);
    return change();
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetAttribute(WORD streamNumber, LPCWSTR name,
                                                           WMT_ATTR_DATATYPE type, const BYTE* value,
                                                           WORD length) {
    return ChangeAttributes(streamNumber, [&] { return attributes.Set(name, type, value, length); });
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::AddAttribute(WORD streamNumber, LPCWSTR name, WORD* index,
                                                           WMT_ATTR_DATATYPE type, WORD languageIndex,
                                                           const BYTE* value, DWORD length) {
    return ChangeAttributes(streamNumber,
                            [&] { return attributes.Add(name, languageIndex, type, value, length, index); });
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::ModifyAttribute(WORD streamNumber, WORD index,
                                                              WMT_ATTR_DATATYPE type, WORD languageIndex,
                                                              const BYTE* value, DWORD length) {
    return ChangeAttributes(streamNumber,
                            [&] { return attributes.Modify(index, languageIndex, type, value, length); });
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::DeleteAttribute(WORD streamNumber, WORD index) {
    return ChangeAttributes(streamNumber, [&] { return attributes.Delete(index); });
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetAttributeCountEx(WORD streamNumber, WORD* count) {
    return GetAttributeCount(streamNumber, count);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetAttributeIndices(WORD streamNumber, LPCWSTR name,
                                                                  WORD* languageIndex, WORD* indices,
                                                                  WORD* count) {
    if (streamNumber != 0) {
        return NS_E_INVALID_STREAM;
    }
    CAutoLock lock(&encodingLock);
    return attributes.Indices(name, languageIndex, indices, count);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetAttributeByIndexEx(WORD streamNumber, WORD index,
                                                                    LPWSTR name, WORD* nameLength,
                                                                    WMT_ATTR_DATATYPE* type,
                                                                    WORD* languageIndex, BYTE* value,
                                                                    DWORD* length) {
    if (streamNumber != 0) {
        return NS_E_INVALID_STREAM;
    }
    CAutoLock lock(&encodingLock);
    return attributes.GetByIndexEx(index, name, nameLength, type, languageIndex, value, length);
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetCodecInfoCount(DWORD* count) {
    if (!count) {
        return E_POINTER;
    }
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetCodecInfo(DWORD, WORD*, WCHAR*, WORD*, WCHAR*,
                                                           WMT_CODEC_INFO_TYPE*, WORD*, BYTE*) {
    return E_INVALIDARG; // no entry has an index
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::AddCodecInfo(LPCWSTR_WMSDK_TYPE_SAFE, LPCWSTR_WMSDK_TYPE_SAFE,
                                                           WMT_CODEC_INFO_TYPE, WORD, BYTE*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetMarkerCount(WORD*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetMarker(WORD, WCHAR*, WORD*, QWORD*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::AddMarker(LPCWSTR_WMSDK_TYPE_SAFE, QWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::RemoveMarker(WORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetScriptCount(WORD*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetScript(WORD, WCHAR*, WORD*, WCHAR*, WORD*, QWORD*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::AddScript(LPCWSTR_WMSDK_TYPE_SAFE, LPCWSTR_WMSDK_TYPE_SAFE,
                                                        QWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::RemoveScript(WORD) {
    return E_NOTIMPL;
}

HRESULT WriterFilterObject::StartEncoding(const WAVEFORMATEX* input) {
    // The name and the attributes are read under the lock under which they are changed.
    CAutoLock lock(&encodingLock);
    const HRESULT hr = runControl.StartEncoding(input, outputFileName.get(), &attributes, this);
    if (FAILED(hr)) {
        return ReportError(IID_IMediaFilter, hr, runControl.FailureCause());
    }
    return hr;
}

HRESULT WriterFilterObject::Prepare(std::string* cause) {
    preparedFolders.clear();
    return PrepareOutputPath(outputFileName.get(), cause, &preparedFolders);
}

void WriterFilterObject::Abandon() {
    for (auto folder = preparedFolders.rbegin(); folder != preparedFolders.rend(); ++folder) {
        RemoveDirectoryA(folder->c_str());
    }
    preparedFolders.clear();
}

HRESULT WriterFilterObject::WriteAudio(const BYTE* data, DWORD length) {
    return runControl.WriteAudio(data, length);
}

// A run whose writing failed tells why to whoever closes it: the application's Stop leaves the cause, taken
// when the writer refused the audio, as the error object of IMediaFilter, since the graph event that
// announced the failure carries none.
HRESULT WriterFilterObject::StopEncoding() {
    const HRESULT hr = runControl.StopEncoding();
    const std::string cause = runControl.WriteFailureCause();
    if (!cause.empty()) {
        ReportError(IID_IMediaFilter, E_FAIL, cause);
    }
    return hr;
}

void WriterFilterObject::NotifyEncodingEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    filter->NotifyEvent(code, param1, param2);
}
