// SPDX-License-Identifier: LGPL-2.1-or-later
// Any other audio file as a job's source through the system's own source filters, as a Windows application
// plays a file: the graph's AddSourceFilter picks the source for the file's contents (the File Source
// (Async) with the subtype its check bytes name) and intelligent connect puts in the parser and decoders the
// system has, so the tool reads what the system reads. The PCM that chain ends in is learnt once, before the
// job is planned, by connecting it to a filter of the encoder in a graph of its own.
#pragma once

#include <memory>
#include <string>

#include "tools/scrivane-encode/input/AudioSource.h"
#include "tools/scrivane-encode/input/InputStream.h"

namespace scrivane_encode {

OpenedSource OpenSystemFileSource(const std::string& path);

#ifdef _WIN32
// Standard input of another format than WAV, on Windows: the system's parsers pull it from a source of the
// tool's own (StreamSourceFilter.h) over a spool of the stream, which `stream` (its head given back) fills.
OpenedSource OpenSystemStreamSource(std::unique_ptr<InputStream> stream);
#else
// Standard input of another format than WAV, on Linux: the platform's audio file source reads it from a pipe
// that the tool fills with `head` (what it already read of the stream) and the rest of it.
OpenedSource OpenSystemStreamSource(const std::string& head);
#endif

} // namespace scrivane_encode
