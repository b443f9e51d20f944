// SPDX-License-Identifier: LGPL-2.1-or-later
// The text encodings tag blocks use, as UTF-8, the tool's text of a tag.
#pragma once

#include <string>
#include <string_view>

namespace scrivane_encode {

bool IsUtf8(std::string_view text);

// Each byte as the Latin-1 character it is.
std::string Latin1AsUtf8(std::string_view text);

// Text that should be UTF-8 (Vorbis comments, MP4 atoms, INFO text of newer writers): kept where it is, read
// as Latin-1, the common code page of older writers, where it is not.
std::string TextAsUtf8(std::string_view text);

// UTF-16 code units; a surrogate that is not half of a pair becomes U+FFFD, and an odd last byte is dropped.
std::string Utf16AsUtf8(std::string_view bytes, bool bigEndian);

} // namespace scrivane_encode
