// SPDX-License-Identifier: LGPL-2.1-or-later
// Returning text into a caller's buffer.
#include "componentlib/TextResult.h"

#include <cstring>

namespace componentlib {

tagOVINTRFCRESULT ReturnText(const char* text, size_t length, char* buffer, unsigned long size,
                             unsigned long* needed) {
    unsigned long neededSize = static_cast<unsigned long>(length + 1);
    if (buffer == nullptr || size < neededSize) {
        if (needed != nullptr) {
            *needed = neededSize;
        }
        return buffer == nullptr ? OVRESULT_OK : OVRESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text, neededSize);
    return OVRESULT_OK;
}

} // namespace componentlib
