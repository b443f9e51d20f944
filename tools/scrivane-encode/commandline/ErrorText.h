// SPDX-License-Identifier: LGPL-2.1-or-later
// Failures in words: the result codes of COM, DirectShow and the Windows Media runtime as the
// sentences of scrivane-encode name them.
#pragma once

#include <string>

#include "platform/com.h"

namespace scrivane_encode {

// "No space left on device, code 0x80070070": what the code means, with the code for a search.
std::string DescribeResult(HRESULT hr);

// The description of the error object that `object` left on this thread for a failed method of `iid`, when
// the object supports error objects for it; empty otherwise. The thread's error object is taken either way.
std::string TakeErrorDescription(IUnknown* object, REFIID iid);

// The description of the failure `hr` of a method of `iid` on `object`: its error object's sentence when it
// left one, else DescribeResult(hr).
std::string DescribeFailure(IUnknown* object, REFIID iid, HRESULT hr);

// The sentence for a runtime that does not load.
std::string RuntimeMissingSentence(HRESULT hr);

} // namespace scrivane_encode
