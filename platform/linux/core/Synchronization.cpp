// SPDX-License-Identifier: LGPL-2.1-or-later
// Events and the wait functions over the dispatcher of waitable objects (see waitable.h).
//
// Named events are shared within the process only: a second CreateEventA with the same name opens the first
// event and reports ERROR_ALREADY_EXISTS, but another process does not see it.
#include <chrono>
#include <vector>

#include "platform/linux/sdk/kernel.h"
#include "core/waitable.h"

namespace platform {

std::mutex& DispatcherLock() {
    static std::mutex* lock = new std::mutex; // never destroyed: detached threads signal during exit
    return *lock;
}

std::condition_variable& DispatcherCondition() {
    static std::condition_variable* condition = new std::condition_variable;
    return *condition;
}

void NotifyWaiters() {
    DispatcherCondition().notify_all();
}

} // namespace platform

namespace {

using platform::WaitableObject;

class Event : public WaitableObject {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    bool IsSignalled() const override { return signalled_; }
    void Acquire() override {
        if (!manualReset_) {
            signalled_ = false;
        }
    }
    void Set(bool signalled) { signalled_ = signalled; }

private:
    const bool manualReset_;
    bool signalled_;
};

platform::NamedObjects<Event>& NamedEvents() {
    static auto* events = new platform::NamedObjects<Event>;
    return *events;
}

std::shared_ptr<Event> EventFromHandle(HANDLE handle) {
    std::shared_ptr<Event> event = platform::FindHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return event;
}

BOOL SetEventState(HANDLE handle, bool signalled) {
    std::shared_ptr<Event> event = EventFromHandle(handle);
    if (!event) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(platform::DispatcherLock());
    event->Set(signalled);
    if (signalled) {
        platform::NotifyWaiters();
    }
    return TRUE;
}

// Takes what the objects offer if that satisfies the wait (all of them, or any one, the lowest index first);
// the result is WAIT_OBJECT_0 + the index of the object that satisfied a wait for any, WAIT_OBJECT_0 for all.
bool TrySatisfy(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll, DWORD* result) {
    if (!waitAll) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsSignalled()) {
                objects[i]->Acquire();
                *result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
                return true;
            }
        }
        return false;
    }
    for (const auto& object : objects) {
        if (!object->IsSignalled()) {
            return false;
        }
    }
    for (const auto& object : objects) {
        object->Acquire();
    }
    *result = WAIT_OBJECT_0;
    return true;
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                     DWORD milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(platform::DispatcherLock());
    DWORD result = WAIT_TIMEOUT;
    while (!TrySatisfy(objects, waitAll, &result)) {
        if (milliseconds == 0) {
            return WAIT_TIMEOUT;
        }
        if (milliseconds == INFINITE) {
            platform::DispatcherCondition().wait(lock);
        } else if (platform::DispatcherCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
            return TrySatisfy(objects, waitAll, &result) ? result : WAIT_TIMEOUT;
        }
    }
    return result;
}

} // namespace

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                                      LPCSTR name) {
    std::shared_ptr<Event> event;
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(platform::DispatcherLock());
        event = NamedEvents().OpenOrCreate(name, &existed, [&] {
            return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
        });
    }
    HANDLE handle = platform::AddHandle(event);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI SetEvent(HANDLE event) {
    return SetEventState(event, true);
}

extern "C" BOOL WINAPI ResetEvent(HANDLE event) {
    return SetEventState(event, false);
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                               DWORD milliseconds) {
    const DWORD maximumWaitObjects = 64;
    if (count == 0 || count > maximumWaitObjects || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<WaitableObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<WaitableObject> object = platform::FindHandleAs<WaitableObject>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Windows refuses to wait for all of a list that names one object twice.
        for (const auto& earlier : objects) {
            if (waitAll && earlier == object) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
        objects.push_back(std::move(object));
    }
    return WaitForObjects(objects, waitAll != FALSE, milliseconds);
}
