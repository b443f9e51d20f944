// SPDX-License-Identifier: LGPL-2.1-or-later
// The INI-file exports: reading an entry or a section's key names through a growing buffer, and writing and
// removing entries and sections.
#include <memory>
#include <new>

#include "scrivane/ComponentLibrary.h"
#include "componentlib/ResultMapping.h"
#include "componentlib/TextResult.h"

using namespace componentlib;

namespace {

constexpr DWORD kFirstReadSize = 1024;
constexpr DWORD kLastReadSize = 16384; // five attempts, doubling

// Reads an entry (key not null) or a section's key list (key null), whose length excludes the list's final
// zero. The profile function cuts what does not fit to the buffer size minus 1 for an entry and minus 2 for a
// list, so a length of exactly that counts as cut and the next size is tried.
tagOVINTRFCRESULT ReadProfile(const char* file, const char* section, const char* key, char* buffer,
                              unsigned long size, unsigned long* needed) {
    std::unique_ptr<char[]> work(new (std::nothrow) char[kLastReadSize]);
    if (work == nullptr) {
        return OVRESULT_INI_FILE_ERROR;
    }
    const DWORD cutMargin = key != nullptr ? 1 : 2;
    for (DWORD attempt = kFirstReadSize; attempt <= kLastReadSize; attempt *= 2) {
        DWORD length = GetPrivateProfileStringA(section, key, "", work.get(), attempt, file);
        // A missing file, section or key and an empty entry all read as nothing.
        if (length == 0) {
            return OVRESULT_INI_FILE_ERROR;
        }
        if (length != attempt - cutMargin) {
            return ReturnText(work.get(), length, buffer, size, needed);
        }
    }
    return OVRESULT_INI_FILE_ERROR;
}

tagOVINTRFCRESULT WriteProfile(const char* file, const char* section, const char* key, const char* text) {
    if (WritePrivateProfileStringA(section, key, text, file)) {
        return OVRESULT_OK;
    }
    tagOVINTRFCRESULT result = IniResult(GetLastError());
    return result == OVRESULT_OK ? OVRESULT_INI_FILE_ERROR : result; // a failure is never success
}

} // namespace

tagOVINTRFCRESULT __stdcall OVSetIniFileStringValueData(char const* file, char const* section,
                                                        char const* key, char const* text) {
    if (file == nullptr || section == nullptr || key == nullptr || text == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    return WriteProfile(file, section, key, text);
}

tagOVINTRFCRESULT __stdcall OVGetIniFileStringValueData(char const* file, char const* section,
                                                        char const* key, char* buffer, unsigned long size,
                                                        unsigned long* needed) {
    if (file == nullptr || section == nullptr || key == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    return ReadProfile(file, section, key, buffer, size, needed);
}

tagOVINTRFCRESULT __stdcall OVGetIniFileKeyNames(char const* file, char const* section, char* buffer,
                                                 unsigned long size, unsigned long* needed) {
    if (file == nullptr || section == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    return ReadProfile(file, section, nullptr, buffer, size, needed);
}

tagOVINTRFCRESULT __stdcall OVDeleteIniFileKeyName(char const* file, char const* section, char const* key) {
    if (file == nullptr || section == nullptr || key == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    return WriteProfile(file, section, key, nullptr);
}

tagOVINTRFCRESULT __stdcall OVDeleteIniFileSectionName(char const* file, char const* section) {
    if (file == nullptr || section == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    return WriteProfile(file, section, nullptr, nullptr);
}
