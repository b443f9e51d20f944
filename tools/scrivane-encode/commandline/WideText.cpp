// SPDX-License-Identifier: LGPL-2.1-or-later
// Multi-byte to UTF-16 through the platform's own conversion.
#include "tools/scrivane-encode/commandline/WideText.h"

namespace scrivane_encode {

std::basic_string<WCHAR> WideFromMultiByte(UINT codePage, const std::string& text) {
    const int length = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::basic_string<WCHAR> wide(size_t(length), 0);
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(size_t(length - 1));
    return wide;
}

} // namespace scrivane_encode
