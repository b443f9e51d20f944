// SPDX-License-Identifier: LGPL-2.1-or-later
// How Win32 error codes become the library's results: by family, never passing the code itself on.
#pragma once

#include "scrivane/ComponentLibrary.h"

namespace componentlib {

// Whether ERROR_MORE_DATA means the caller's buffer was too small, or falls into the catch-all.
enum class MoreData { CatchAll, BufferTooSmall };

// 0 is OVRESULT_OK, ERROR_ACCESS_DENIED OVRESULT_ACCESS_DENIED, every other code catchAll (the component
// lookups' OVRESULT_NOT_REGISTERED or the registry functions' OVRESULT_REGISTRY_ERROR).
tagOVINTRFCRESULT RegistryResult(LONG error, MoreData moreData = MoreData::CatchAll,
                                 tagOVINTRFCRESULT catchAll = OVRESULT_REGISTRY_ERROR);

// The INI family: ERROR_MORE_DATA, ERROR_ACCESS_DENIED and ERROR_INVALID_PARAMETER keep their meaning,
// every other code is OVRESULT_INI_FILE_ERROR.
tagOVINTRFCRESULT IniResult(DWORD error);

} // namespace componentlib
