// Linux-only, internal to the platform library: kernel objects that WaitForSingleObject and
// WaitForMultipleObjects can wait on (events, threads). All of them share one dispatcher lock and one
// condition, so a wait on several objects sees their states at one instant, as the Windows dispatcher does.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/linux/handles.h"

namespace platform {

class WaitableObject : public KernelObject {
public:
    // Both are called with the dispatcher lock held.
    virtual bool IsSignalled() const = 0;
    // A satisfied wait consumes what it waited for (an auto-reset event resets); the default keeps the state.
    virtual void Acquire() {}
};

std::mutex& DispatcherLock();

// Wakes every waiter to look at the objects again; call with the dispatcher lock held after a state change.
void NotifyWaiters();

// Waits on the dispatcher condition with the lock held, until notified or until the deadline.
std::condition_variable& DispatcherCondition();

} // namespace platform
