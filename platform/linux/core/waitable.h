// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, internal to the platform library: kernel objects that WaitForSingleObject and
// WaitForMultipleObjects can wait on (events, threads). All of them share one dispatcher lock and one
// condition, so a wait on several objects sees their states at one instant, as the Windows dispatcher does.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/handles.h"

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

// The named objects of one kind (events, semaphores), shared within the process: a name stands for its
// object while any handle to it is open. Used with the dispatcher lock held.
template <class Object> class NamedObjects {
public:
    // The open object of this name, else a new one from make(); *existed says which. Without a name (null
    // or empty), always a new one.
    template <class Make> std::shared_ptr<Object> OpenOrCreate(LPCSTR name, bool* existed, Make make) {
        *existed = false;
        if (!name || !*name) {
            return make();
        }
        std::weak_ptr<Object>& slot = objects[name];
        std::shared_ptr<Object> object = slot.lock();
        if (object) {
            *existed = true;
            return object;
        }
        object = make();
        slot = object;
        return object;
    }

private:
    std::map<std::string, std::weak_ptr<Object>> objects;
};

} // namespace platform
