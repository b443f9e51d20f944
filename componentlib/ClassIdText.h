// SPDX-License-Identifier: LGPL-2.1-or-later
// The text form of class and object IDs that names the library's keys: "{8-4-4-4-12}", 38 characters.
#pragma once

#include "scrivane/ComponentLibrary.h"

namespace componentlib {

constexpr unsigned long kClassIdTextSize = 39; // bytes, terminator included

// The system's text for id, in 8-bit characters, with its terminator (39 bytes). A buffer of fewer bytes
// receives an empty string (when it has room for one) and OVRESULT_BUFFER_TOO_SMALL; a null buffer receives
// nothing and OVRESULT_OK. OVRESULT_CLSID_CONVERSION_FAILED when the system gives no text.
tagOVINTRFCRESULT ClsidToText(REFGUID id, char* buffer, unsigned long size);

// Parses text as a class ID; OVRESULT_CLSID_PARSE_FAILED when it is none.
tagOVINTRFCRESULT TextToClsid(const char* text, GUID* id);

} // namespace componentlib
