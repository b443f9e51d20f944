// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the filter graph: the event queue behind IMediaEvent and IMediaEventSink, with the
// graph's default handling of EC_COMPLETE: within a run the renderers' completions are counted, and one
// EC_COMPLETE (the first failure status, else S_OK, and no filter) is queued when all of them have sent one.
//
// Thread-safe: filters notify from their streaming threads while the application reads.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/linux/sdk/dshow.h"

namespace platform {

class GraphEvents {
public:
    GraphEvents();
    ~GraphEvents();
    GraphEvents(const GraphEvents&) = delete;
    GraphEvents& operator=(const GraphEvents&) = delete;

    // Signalled while events wait in the queue; null when it could not be made.
    HANDLE Handle() const { return handle; }

    // S_OK, or E_OUTOFMEMORY when the event could not be queued (or counted).
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2);

    // The next event; E_ABORT when none arrives within the time-out (negative: no time-out).
    HRESULT Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds);
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT, dropping every other event on the way; E_ABORT
    // with code 0 on time-out.
    HRESULT WaitForCompletion(LONG milliseconds, LONG* code);

    // Cancels (on false) or restores the default handling of code. Only EC_COMPLETE has one: E_INVALIDARG
    // for other codes.
    HRESULT SetDefaultHandling(LONG code, bool on);
    // With notification off the queue is emptied and events are dropped.
    void SetNotificationOff(bool off);
    bool NotificationOff();

    // A run begins with these renderers (no references held; they are only compared), or ends.
    void StartRun(const std::vector<IBaseFilter*>& renderers);
    void EndRun();
    // Whether every renderer of the run has completed.
    bool RunCompleted();

private:
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    // With the lock held.
    void Queue(const Event& event);
    void Completed(LONG_PTR status, LONG_PTR sender);
    bool TakeLocked(Event* event);

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Event> queue;
    HANDLE handle;
    bool defaultCompletion = true;
    bool notificationOff = false;

    bool running = false;
    std::vector<IBaseFilter*> renderers;
    std::set<LONG_PTR> completedRenderers;
    size_t anonymousCompletions = 0;
    bool completionQueued = false;
    HRESULT completionStatus = S_OK;
};

} // namespace platform
