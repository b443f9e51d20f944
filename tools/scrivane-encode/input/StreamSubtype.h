// SPDX-License-Identifier: LGPL-2.1-or-later
// The subtype that a byte stream's check bytes name among the stream types the system registers
// (HKEY_CLASSES_ROOT\Media Type\{MEDIATYPE_Stream}\{subtype}, platform/CheckBytes.h), as the File Source
// (Async) finds a file's, so that intelligent connect offers standard input to the parsers it would offer
// the same file to.
#pragma once

#include "platform/CheckBytes.h"
#include "platform/dshow.h"

namespace scrivane_encode {

// The first registered subtype of MEDIATYPE_Stream whose check bytes match what `read` reads; GUID_NULL,
// which any parser of streams may take, when none does.
GUID StreamSubtypeByCheckBytes(const check_bytes::ByteReader& read);

} // namespace scrivane_encode
