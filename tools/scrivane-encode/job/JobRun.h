// SPDX-License-Identifier: LGPL-2.1-or-later
// The run of a job's graph: waiting for its end (drawing progress and watching for stop signals), and the
// end as it stands once the graph is stopped.
#pragma once

#include "platform/dshow.h"
#include "tools/scrivane-encode/input/AudioSource.h"

namespace scrivane_encode {

enum class RunEnd { Complete, WriteFailed, Aborted, Stopped };

// Waits for the end of the run, drawing progress; polls so a stop signal is seen promptly. A source's read
// failure (EC_STREAM_ERROR_STOPPED) is handed to it, and the run goes on to the end of its stream.
RunEnd WaitForEnd(IMediaEvent* events, AudioSource& source, bool progress, HRESULT* abortCode);

// The end of the run once the graph is stopped. A writer that encodes ahead of what it was handed writes
// the rest of the file only when the run is stopped, after the end of the stream, and a failure there comes
// as an event of its own: the file then lacks audio and is not kept.
RunEnd EndAfterStop(IMediaEvent* events, RunEnd end, HRESULT* abortCode);

} // namespace scrivane_encode
