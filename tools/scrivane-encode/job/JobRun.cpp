// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/job/JobRun.h"

#include "scrivane/IEncoderConfig.h"
#include "tools/scrivane-encode/output/Console.h"
#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

// Follows a running graph to its end, then settles the verdict after the graph is stopped.
// WaitForEnd loops over stop requests, graph events and progress, and returns a RunEnd, setting
// the abort code when an event ends the run. The caller stops the graph and passes that end to
// EndAfterStop, which reads the events still queued and may turn an apparent success into a
// failure.
RunEnd WaitForEnd(IMediaEvent* events, AudioSource& source, bool progress, HRESULT* abortCode) {
    ProgressLine line(source.DeclaredSeconds());
    for (;;) {
        if (StopRequested()) {
            line.Finish();
            return RunEnd::Stopped;
        }
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // The 100 ms timeout bounds how long a stop request or a progress update waits while no
        // event arrives.
        if (events->GetEvent(&code, &param1, &param2, 100) == S_OK) {
            events->FreeEventParams(code, param1, param2);
            // param1 is a plain result code, so the copy held here stays valid after
            // FreeEventParams.
            if (code == EC_STREAM_ERROR_STOPPED) {
                source.StreamStopped(HRESULT(param1));
            }
            if (code == EC_COMPLETE && !StopRequested()) {
                line.Complete(source.DeliveredSeconds());
            }
            if (code == EC_COMPLETE || code == EC_WRITE_FAILED || code == EC_ERRORABORT) {
                line.Finish();
                *abortCode = code == EC_ERRORABORT ? HRESULT(param1) : S_OK;
                // A stop ends the source's stream too, so its end of stream may come first.
                if (code == EC_COMPLETE && StopRequested()) {
                    return RunEnd::Stopped;
                }
                return code == EC_COMPLETE       ? RunEnd::Complete
                       : code == EC_WRITE_FAILED ? RunEnd::WriteFailed
                                                 : RunEnd::Aborted;
            }
        }
        if (progress) {
            line.Update(source.DeliveredSeconds());
        }
    }
}

RunEnd EndAfterStop(IMediaEvent* events, RunEnd end, HRESULT* abortCode) {
    // A failure already found stands; only an end that looked good can be made worse.
    if (end != RunEnd::Complete && end != RunEnd::Stopped) {
        return end;
    }
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // A timeout of 0 takes what is queued without waiting, so this must run after the graph has
    // stopped.
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_WRITE_FAILED) {
            return RunEnd::WriteFailed;
        }
        if (code == EC_ERRORABORT) {
            *abortCode = HRESULT(param1);
            return RunEnd::Aborted;
        }
    }
    return end;
}

} // namespace scrivane_encode
