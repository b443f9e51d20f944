// SPDX-License-Identifier: LGPL-2.1-or-later
// Puts the frames of segments that finish in any order into the file in the order of the stream. The
// segments are numbered from 0 in stream order; whichever thread completes the segment that is next in
// line hands it, and every finished one behind it, to the sink, so the sink is called by one thread at a
// time and never out of order. The first failure, of an encoder or of the sink, ends the hand-over: the
// file keeps the segments before it and nothing after.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32.h"

namespace wmruntime {

struct EncodedSegment {
    HRESULT result = S_OK;
    std::vector<BYTE> frames; // count encoded frames, one after another
    size_t count = 0;
};

class InOrderHandOver {
public:
    using Sink = std::function<HRESULT(const BYTE* frames, size_t count)>;

    explicit InOrderHandOver(Sink sink);
    InOrderHandOver(const InOrderHandOver&) = delete;
    InOrderHandOver& operator=(const InOrderHandOver&) = delete;

    // A segment is done, from any thread; returns once it is queued or handed over.
    void Complete(uint64_t segment, EncodedSegment encoded);
    // How many of the segments numbered below issued may still be to hand over, and how many of those still
    // to complete (being encoded, or waiting for a thread), at most.
    struct Room {
        uint64_t toHandOver;
        uint64_t toComplete = UINT64_MAX;
    };
    // Waits until fewer than room's limits of the segments numbered below issued are left, or a failure has
    // ended the hand-over and no thread is in the sink; the first failure, or S_OK. A segment that failed
    // to encode is a failure here as soon as it completes, before its turn to end the hand-over comes.
    HRESULT WaitForRoom(uint64_t issued, Room room);
    // Whether WaitForRoom would return now.
    bool HasRoom(uint64_t issued, Room room);
    HRESULT Failure();

private:
    // Under the lock.
    bool RoomFor(uint64_t issued, Room room) const;

    const Sink sink;
    std::mutex lock;
    std::condition_variable handed;
    std::map<uint64_t, EncodedSegment> finished; // done, waiting for the segments before them
    uint64_t completed = 0;                      // segments given to Complete
    uint64_t handedOver = 0;                     // segments handed over (or dropped after a failure)
    bool handing = false;                        // a thread is calling the sink
    HRESULT failure = S_OK;
    HRESULT failedSegment = S_OK; // the first segment completed with a failure, whatever its turn
};

} // namespace wmruntime
