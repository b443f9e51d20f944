// SPDX-License-Identifier: LGPL-2.1-or-later
// Any other audio file as a job's source through the system's own source filters, as a Windows application
// plays a file: the graph's AddSourceFilter picks the source for the file's contents (the File Source
// (Async) with the subtype its check bytes name) and intelligent connect puts in the parser and decoders the
// system has, so the tool reads what the system reads. The PCM that chain ends in is learnt once, before the
// job is planned, by connecting it to a filter of the encoder in a graph of its own.
#pragma once

#include <string>

#include "tools/scrivane-encode/input/AudioSource.h"

namespace scrivane_encode {

OpenedSource OpenSystemFileSource(const std::string& path);

#ifndef _WIN32
// Standard input of another format than WAV, on Linux: the platform's audio file source reads it from a pipe
// that the tool fills with `head` (what it already read of the stream) and the rest of it.
OpenedSource OpenSystemStreamSource(const std::string& head);
#endif

} // namespace scrivane_encode
