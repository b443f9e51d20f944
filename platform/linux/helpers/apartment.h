// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only: the calling thread's standing with COM, for the platform's object creation functions.
#pragma once

namespace platform {

// True when the calling thread may use COM objects: it called CoInitialize(Ex) and not yet the matching
// CoUninitialize, or some thread of the process keeps a multithreaded apartment, which Windows lets every
// thread use implicitly. Object creation answers CO_E_NOTINITIALIZED otherwise.
bool ComUsableOnThisThread();

} // namespace platform
