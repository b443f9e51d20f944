// SPDX-License-Identifier: LGPL-2.1-or-later
// How the run control raises graph events: through its owner, which hands them to the filter's event
// notification (to the graph's event sink when the filter is in a graph, else nowhere).
#pragma once

#include "platform/com.h"

class EncodingEventSink {
public:
    // Called on the streaming thread with the encoding lock held; must not take the filter's state lock.
    virtual void NotifyEncodingEvent(long code, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~EncodingEventSink() = default;
};
