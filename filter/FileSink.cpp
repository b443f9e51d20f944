// SPDX-License-Identifier: LGPL-2.1-or-later
// IFileSinkFilter of the filter object: the output file name, stored as given and read again when a run
// opens. Naming a file touches nothing on disk: the run prepares the place when it starts (OutputPath.h).
#include <cstring>
#include <new>
#include <string>

#include "filter/ErrorReport.h"
#include "filter/WriterFilterObject.h"
#include "platform/PathLimits.h"

namespace {

constexpr size_t kMaxNameLength = kLongestStoredName; // UTF-16 code units, terminator not counted

size_t NameLength(LPCWSTR name) {
    return std::char_traits<WCHAR>::length(name);
}

} // namespace

HRESULT STDMETHODCALLTYPE WriterFilterObject::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) {
    if (!fileName) {
        return E_POINTER;
    }
    const size_t length = NameLength(fileName);
    if (length > kMaxNameLength) {
        return ReportError(IID_IFileSinkFilter, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
                           "the output file name is longer than " + std::to_string(kMaxNameLength) +
                               " characters");
    }
    {
        CAutoLock lock(&encodingLock);
        outputFileName.reset();
        outputFileName.reset(new (std::nothrow) WCHAR[length + 1]);
        if (!outputFileName) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(outputFileName.get(), fileName, (length + 1) * sizeof(WCHAR));
    }
    // The name is kept even for a type the filter cannot write.
    if (type && !IsEqualGUID(type->majortype, MEDIATYPE_Audio)) {
        return ReportError(IID_IFileSinkFilter, E_INVALIDARG, "the filter writes audio files only");
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WriterFilterObject::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    if (!fileName) {
        return E_POINTER;
    }
    *fileName = nullptr;
    {
        CAutoLock lock(&encodingLock);
        if (outputFileName) {
            const size_t bytes = (NameLength(outputFileName.get()) + 1) * sizeof(WCHAR);
            // Without memory the call still succeeds, with no name.
            if (auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes))) {
                std::memcpy(copy, outputFileName.get(), bytes);
                *fileName = copy;
            }
        }
    }
    if (type) {
        std::memset(type, 0, sizeof *type);
        type->majortype = MEDIATYPE_Audio;
        type->subtype = GUID_NULL;
    }
    return S_OK;
}
