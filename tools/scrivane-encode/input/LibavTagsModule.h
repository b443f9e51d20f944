// SPDX-License-Identifier: LGPL-2.1-or-later
// The module that reads a file's tags with libavformat (Linux), loaded only for a file that needs it, so that
// a run on a plain WAV file maps neither libavformat nor libavcodec and the many libraries they load.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace scrivane_encode {

const char kLibavTagsModule[] = "lavtags.dll";
const char kLibavTagsEntry[] = "ReadLibavTags";

// What the module hands back, as it finds it: each tag of the container and then of its audio streams, in
// the file's order, and the front cover (or the first picture) once where there is one.
struct LibavTagsReceiver {
    void* context;
    void (*tag)(void* context, const char* key, const char* value);
    void (*cover)(void* context, const char* bytes, size_t size);
};

// FALSE when the file cannot be opened as a container.
using LibavTagsEntry = BOOL(WINAPI*)(const char* path, const LibavTagsReceiver* receiver);

} // namespace scrivane_encode
