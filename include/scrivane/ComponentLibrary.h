// SPDX-License-Identifier: LGPL-2.1-or-later
// The component registry library that scrivane.ax exports: result codes, value types, the client record, the
// exported functions and the shared-memory class. On Windows the exports carry the platform compiler's
// decorated names; on Linux they are the ELF symbols of these C++ declarations.
#pragma once

#include "platform/com.h"

#ifndef OV_EXPORT
#ifdef _WIN32
// The module's .def file names every export under its decorated name.
#define OV_EXPORT
#else
#define OV_EXPORT DECLSPEC_EXPORT
#endif
#endif

#include "scrivane/ComponentLibraryDeclarations.h"
