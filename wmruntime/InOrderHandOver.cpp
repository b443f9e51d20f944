// SPDX-License-Identifier: LGPL-2.1-or-later
// Handing segments over in stream order.
#include "wmruntime/InOrderHandOver.h"

#include <new>

#include "platform/ComGuard.h"

namespace wmruntime {

InOrderHandOver::InOrderHandOver(Sink frameSink) : sink(std::move(frameSink)) {}

void InOrderHandOver::Complete(uint64_t segment, EncodedSegment encoded) {
    std::unique_lock<std::mutex> guard(lock);
    ++completed;
    if (FAILED(encoded.result) && SUCCEEDED(failedSegment)) {
        failedSegment = encoded.result;
    }
    handed.notify_all();
    try {
        finished.emplace(segment, std::move(encoded));
    } catch (const std::bad_alloc&) {
        // A segment that cannot wait for its turn is lost, and the file ends before it.
        if (SUCCEEDED(failure)) {
            failure = E_OUTOFMEMORY;
        }
        handed.notify_all();
        return;
    }
    // The thread that is handing over finds this one when it gets there.
    if (handing) {
        return;
    }
    handing = true;
    for (auto next = finished.find(handedOver); next != finished.end(); next = finished.find(handedOver)) {
        const EncodedSegment ready = std::move(next->second);
        finished.erase(next);
        HRESULT hr = FAILED(failure) ? failure : ready.result;
        if (SUCCEEDED(hr) && ready.count > 0) {
            // The file is written without the lock, so that other workers can queue their segments.
            guard.unlock();
            hr = GuardedCall([&] { return sink(ready.frames.data(), ready.count); });
            guard.lock();
        }
        if (FAILED(hr) && SUCCEEDED(failure)) {
            failure = hr;
        }
        ++handedOver;
        handed.notify_all();
    }
    handing = false;
    handed.notify_all();
}

bool InOrderHandOver::RoomFor(uint64_t issued, Room room) const {
    // After a failure nothing more reaches the sink once no thread is handing over, so the segments still
    // in flight (one of them perhaps lost) are not waited for.
    return (issued - handedOver < room.toHandOver && issued - completed < room.toComplete) ||
           (FAILED(failure) && !handing);
}

HRESULT InOrderHandOver::WaitForRoom(uint64_t issued, Room room) {
    std::unique_lock<std::mutex> guard(lock);
    handed.wait(guard, [&] { return RoomFor(issued, room); });
    return FAILED(failure) ? failure : failedSegment;
}

bool InOrderHandOver::HasRoom(uint64_t issued, Room room) {
    std::lock_guard<std::mutex> guard(lock);
    return RoomFor(issued, room);
}

HRESULT InOrderHandOver::Failure() {
    std::lock_guard<std::mutex> guard(lock);
    return failure;
}

} // namespace wmruntime
