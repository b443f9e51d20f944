// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter graph's event queue and its counting of renderer completions.
#include "dshow/FilterGraphEvents.h"

#include <algorithm>
#include <chrono>

#include "platform/ComGuard.h"
#include "platform/linux/sdk/kernel.h"

namespace platform {

// Queues events from filters for the application and folds the renderers' completions into one
// EC_COMPLETE. Notify appends an event or, while the default handling is on, lets Completed count
// it; Get and WaitForCompletion take events from the front. StartRun must come before the
// completions it is to count, since outside a run they are dropped. One mutex guards the queue and
// the run's state, and the manual-reset event is set when an event is queued and reset when the
// queue empties.
GraphEvents::GraphEvents() : handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

GraphEvents::~GraphEvents() {
    if (handle) {
        CloseHandle(handle);
    }
}

void GraphEvents::Queue(const Event& event) {
    if (notificationOff) {
        return;
    }
    queue.push_back(event);
    if (handle) {
        SetEvent(handle);
    }
    arrived.notify_all();
}

void GraphEvents::Completed(LONG_PTR status, LONG_PTR sender) {
    if (!running || completionQueued) {
        return;
    }
    if (FAILED(HRESULT(status)) && SUCCEEDED(completionStatus)) {
        completionStatus = HRESULT(status);
    }
    bool known = std::find(renderers.begin(), renderers.end(), reinterpret_cast<IBaseFilter*>(sender)) !=
                 renderers.end();
    if (known) {
        completedRenderers.insert(sender);
    } else {
        // A sender that is not among the run's renderers cannot be told from an earlier one, so
        // each such report counts, while a known renderer counts once through the set.
        ++anonymousCompletions;
    }
    // Without renderers the first completion is enough. With three, two known senders and one
    // unknown make 2 + 1 and end the run.
    size_t expected = std::max<size_t>(renderers.size(), 1);
    if (completedRenderers.size() + anonymousCompletions >= expected) {
        Queue({EC_COMPLETE, completionStatus, 0});
        // Set even if Queue dropped the event because notification is off, so RunCompleted still
        // answers true.
        completionQueued = true;
    }
}

HRESULT GraphEvents::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> lock(mutex);
    return GuardedCall([&] {
        if (code == EC_COMPLETE && defaultCompletion) {
            Completed(param1, param2);
        } else {
            Queue({code, param1, param2});
        }
        return S_OK;
    });
}

bool GraphEvents::TakeLocked(Event* event) {
    if (queue.empty()) {
        return false;
    }
    *event = queue.front();
    queue.pop_front();
    if (queue.empty() && handle) {
        ResetEvent(handle);
    }
    return true;
}

HRESULT GraphEvents::Get(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) {
    if (!code || !param1 || !param2) {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> lock(mutex);
    auto ready = [this] { return !queue.empty(); };
    if (milliseconds < 0) {
        arrived.wait(lock, ready);
    } else if (!arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        *code = 0;
        *param1 = 0;
        *param2 = 0;
        return E_ABORT;
    }
    Event event;
    TakeLocked(&event);
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

HRESULT GraphEvents::WaitForCompletion(LONG milliseconds, LONG* code) {
    if (!code) {
        return E_POINTER;
    }
    *code = 0;
    // A fixed deadline keeps the events dropped on the way from prolonging the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<LONG>(milliseconds, 0));
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        Event event;
        while (TakeLocked(&event)) {
            if (event.code == EC_COMPLETE || event.code == EC_ERRORABORT || event.code == EC_USERABORT) {
                *code = event.code;
                return S_OK;
            }
        }
        if (milliseconds < 0) {
            // No predicate is needed: the queue was drained under the same lock, and a spurious
            // wake-up only repeats the loop.
            arrived.wait(lock);
        } else if (arrived.wait_until(lock, deadline) == std::cv_status::timeout && queue.empty()) {
            return E_ABORT;
        }
    }
}

HRESULT GraphEvents::SetDefaultHandling(LONG code, bool on) {
    if (code != EC_COMPLETE) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex);
    defaultCompletion = on;
    return S_OK;
}

void GraphEvents::SetNotificationOff(bool off) {
    std::lock_guard<std::mutex> lock(mutex);
    notificationOff = off;
    if (off) {
        queue.clear();
        if (handle) {
            ResetEvent(handle);
        }
    }
}

bool GraphEvents::NotificationOff() {
    std::lock_guard<std::mutex> lock(mutex);
    return notificationOff;
}

void GraphEvents::StartRun(const std::vector<IBaseFilter*>& runRenderers) {
    std::lock_guard<std::mutex> lock(mutex);
    running = true;
    renderers = runRenderers;
    completedRenderers.clear();
    anonymousCompletions = 0;
    completionQueued = false;
    completionStatus = S_OK;
}

bool GraphEvents::RunCompleted() {
    std::lock_guard<std::mutex> lock(mutex);
    return running && completionQueued;
}

void GraphEvents::EndRun() {
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
    renderers.clear();
}

} // namespace platform
