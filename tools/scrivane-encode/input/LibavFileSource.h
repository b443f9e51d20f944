// SPDX-License-Identifier: LGPL-2.1-or-later
// Any other audio file as a job's source, on Linux: the platform's audio file source (CLSID_LibavAudioSource,
// on libavformat), created by its class ID and loaded with the file; what the job learns of the audio it
// asks the source's pin (IMediaSeeking) and the graph's events, as an application of a source does.
#pragma once

#include <string>

#include "tools/scrivane-encode/input/AudioSource.h"

namespace scrivane_encode {

// Whether this platform has the source (Linux).
bool HasLibavFileSource();

OpenedSource OpenLibavFileSource(const std::string& path);

} // namespace scrivane_encode
