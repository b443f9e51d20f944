// SPDX-License-Identifier: LGPL-2.1-or-later
// Returning text (or a zero-separated list) into a caller's buffer by the library's rule: the needed size is
// the length plus 1; a null buffer only stores it, a buffer that is too small stores it and fails, a large
// enough buffer receives the text and the needed size stays unwritten.
#pragma once

#include <cstddef>

#include "scrivane/ComponentLibrary.h"

namespace componentlib {

// text holds length bytes followed by a zero; needed may be null.
tagOVINTRFCRESULT ReturnText(const char* text, size_t length, char* buffer, unsigned long size,
                             unsigned long* needed);

} // namespace componentlib
