// SPDX-License-Identifier: LGPL-2.1-or-later
// How Win32 error codes become the library's results.
#include "componentlib/ResultMapping.h"

namespace componentlib {

tagOVINTRFCRESULT RegistryResult(LONG error, MoreData moreData, tagOVINTRFCRESULT catchAll) {
    switch (error) {
    case ERROR_SUCCESS:
        return OVRESULT_OK;
    case ERROR_ACCESS_DENIED:
        return OVRESULT_ACCESS_DENIED;
    case ERROR_MORE_DATA:
        return moreData == MoreData::BufferTooSmall ? OVRESULT_BUFFER_TOO_SMALL : catchAll;
    default:
        return catchAll;
    }
}

tagOVINTRFCRESULT IniResult(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return OVRESULT_OK;
    case ERROR_MORE_DATA:
        return OVRESULT_BUFFER_TOO_SMALL;
    case ERROR_ACCESS_DENIED:
        return OVRESULT_ACCESS_DENIED;
    case ERROR_INVALID_PARAMETER:
        return OVRESULT_INVALID_PARAMETER;
    default:
        return OVRESULT_INI_FILE_ERROR;
    }
}

} // namespace componentlib
