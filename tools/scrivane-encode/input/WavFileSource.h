// SPDX-License-Identifier: LGPL-2.1-or-later
// A WAV file or standard input as a job's source: the tool's WAV reader behind its own push source filter.
#pragma once

#include <string>

#include "tools/scrivane-encode/input/AudioSource.h"
#include "tools/scrivane-encode/input/InputStream.h"

namespace scrivane_encode {

// Opens the stream and reads it up to the start of the audio.
OpenedSource OpenWavFileSource(const std::string& path);
// The same for a stream already open; `path` names it in messages.
OpenedSource OpenWavStream(std::unique_ptr<InputStream> stream, const std::string& path);

} // namespace scrivane_encode
