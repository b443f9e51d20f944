// SPDX-License-Identifier: LGPL-2.1-or-later
// Text in the platform's UTF-16 from a multi-byte code page, as COM interfaces take it.
#pragma once

#include <string>

#include "platform/win32.h"

namespace scrivane_encode {

// `text` in `codePage` (CP_ACP, CP_UTF8) as UTF-16; empty when it cannot be converted.
std::basic_string<WCHAR> WideFromMultiByte(UINT codePage, const std::string& text);

} // namespace scrivane_encode
