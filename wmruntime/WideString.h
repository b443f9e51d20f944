// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime's UTF-16 text: strings of the platform's WCHAR, which is char16_t on Linux and wchar_t on
// Windows, so that caller strings and the SDK's attribute names are kept without conversion on both.
#pragma once

#include <string>

#include "platform/win32.h"

namespace wmruntime {

using WideString = std::basic_string<WCHAR>;

} // namespace wmruntime
