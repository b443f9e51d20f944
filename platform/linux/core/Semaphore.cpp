// SPDX-License-Identifier: LGPL-2.1-or-later
// Semaphores over the dispatcher of waitable objects (see waitable.h): a wait takes one unit of the count.
//
// Named semaphores are shared within the process only, as named events are: a second CreateSemaphoreA with
// the same name opens the first one (its counts unchanged) and reports ERROR_ALREADY_EXISTS.

#include "platform/linux/sdk/kernel.h"
#include "core/waitable.h"

namespace {

class Semaphore : public platform::WaitableObject {
public:
    Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
    bool IsSignalled() const override { return count_ > 0; }
    void Acquire() override { --count_; }
    // With the dispatcher lock held.
    bool Release(LONG units, LONG* previous) {
        if (units <= 0 || units > maximum_ - count_) {
            return false;
        }
        *previous = count_;
        count_ += units;
        return true;
    }

private:
    LONG count_;
    const LONG maximum_;
};

platform::NamedObjects<Semaphore>& NamedSemaphores() {
    static auto* semaphores = new platform::NamedObjects<Semaphore>;
    return *semaphores;
}

} // namespace

extern "C" HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount,
                                          LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Semaphore> semaphore;
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(platform::DispatcherLock());
        semaphore = NamedSemaphores().OpenOrCreate(
            name, &existed, [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); });
    }
    HANDLE handle = platform::AddHandle(semaphore);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) {
    std::shared_ptr<Semaphore> semaphore = platform::FindHandleAs<Semaphore>(handle);
    if (!semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LONG previous = 0;
    {
        std::lock_guard<std::mutex> guard(platform::DispatcherLock());
        if (!semaphore->Release(releaseCount, &previous)) {
            SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        platform::NotifyWaiters();
    }
    if (previousCount) {
        *previousCount = previous;
    }
    return TRUE;
}
