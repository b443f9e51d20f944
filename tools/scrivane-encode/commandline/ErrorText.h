// SPDX-License-Identifier: LGPL-2.1-or-later
// Failures in words: the result codes of COM, DirectShow and the Windows Media runtime as the
// sentences of scrivane-encode name them.
#pragma once

#include <string>

#include "platform/win32.h"

namespace scrivane_encode {

// "No space left on device, code 0x80070070": what the code means, with the code for a search.
std::string DescribeResult(HRESULT hr);

// The sentence for a runtime that does not load.
std::string RuntimeMissingSentence(HRESULT hr);

} // namespace scrivane_encode
