// SPDX-License-Identifier: LGPL-2.1-or-later
// The system reference clock: the host's monotonic time in 100 ns units, with advise requests served by a
// thread of its own that the first request starts.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "com/BuiltinClassFactory.h"
#include "platform/ComGuard.h"
#include "platform/ComObject.h"
#include "dshow/FilterGraph.h"
#include "platform/linux/sdk/kernel.h"

namespace platform {
namespace {

// Measures monotonic host time in 100 ns units and signals callers when a requested time comes.
// AdviseTime and AdvisePeriodic check their arguments and pass them to Add, which files a request
// in a multimap ordered by due time and starts the serving thread if none runs yet. Serve, on that
// thread, fires the earliest entries, puts periodic ones back at a later time and sleeps until the
// next is due. One mutex guards the requests, the cookie counter, the last reported time and the
// stop flag.
constexpr REFERENCE_TIME kNever = INT64_MAX;

REFERENCE_TIME MonotonicNow() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>>(since)
        .count();
}

std::chrono::steady_clock::time_point TimePoint(REFERENCE_TIME time) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>(time)));
}

class SystemClock final : public SingleInterfaceObject<IReferenceClock> {
public:
    // The flag is set under the lock so that Serve cannot miss it between its test and its wait.
    // The lock is dropped before join, because Serve needs it to leave the wait.
    ~SystemClock() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return QueryOwn(riid, IID_IReferenceClock, object);
    }

    // S_FALSE when the time has not moved since the last call.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override {
        if (!time) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(mutex);
        REFERENCE_TIME now = MonotonicNow();
        HRESULT hr = now > lastReported ? S_OK : S_FALSE;
        lastReported = std::max(now, lastReported);
        *time = lastReported;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                         DWORD_PTR* cookie) override {
        if (!cookie) {
            return E_POINTER;
        }
        *cookie = 0;
        // Comparing with kNever - streamTime tests the sum without overflowing. A base of -50 with
        // a stream time of 60 passes, being due at 10.
        if (!event || streamTime < 0 || baseTime > kNever - streamTime || baseTime + streamTime <= 0) {
            return E_INVALIDARG;
        }
        return Add(baseTime + streamTime, 0, reinterpret_cast<HANDLE>(event), cookie);
    }

    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                             HSEMAPHORE semaphore, DWORD_PTR* cookie) override {
        if (!cookie) {
            return E_POINTER;
        }
        *cookie = 0;
        // Serve divides by the period and takes 0 for a one-time request, so a period must be
        // positive.
        if (!semaphore || startTime <= 0 || periodTime <= 0) {
            return E_INVALIDARG;
        }
        return Add(startTime, periodTime, reinterpret_cast<HANDLE>(semaphore), cookie);
    }

    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override {
        // Serve signals with this lock held, so a request removed here is not signalled after the
        // return.
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (it->second.cookie == cookie) {
                requests.erase(it);
                return S_OK;
            }
        }
        return S_FALSE;
    }

private:
    struct Request {
        DWORD_PTR cookie;
        REFERENCE_TIME period; // 0 for one event
        HANDLE notify;
    };

    HRESULT Add(REFERENCE_TIME time, REFERENCE_TIME period, HANDLE notify, DWORD_PTR* cookie) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!thread.joinable()) {
            try {
                thread = std::thread([this] { Serve(); });
            } catch (const std::system_error&) {
                return E_FAIL;
            }
        }
        const HRESULT queued = GuardedCall([&] {
            requests.emplace(time, Request{nextCookie, period, notify});
            return S_OK;
        });
        if (FAILED(queued)) {
            return queued;
        }
        *cookie = nextCookie++;
        // The new request may be due before the one Serve is sleeping for.
        changed.notify_all();
        return S_OK;
    }

    // Fires what is due and sleeps until the next request is.
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            REFERENCE_TIME now = MonotonicNow();
            while (!requests.empty() && requests.begin()->first <= now) {
                // Extracting the node lets its key change and the node go back in without a new
                // allocation.
                auto node = requests.extract(requests.begin());
                if (node.mapped().period == 0) {
                    SetEvent(node.mapped().notify);
                    continue;
                }
                ReleaseSemaphore(node.mapped().notify, 1, nullptr);
                REFERENCE_TIME period = node.mapped().period;
                // Missed periods are skipped and the semaphore is released once for them. Due at
                // 1000 with period 300 and now 1700, steps is 700 / 300 + 1 = 3 and the next time
                // 1900.
                REFERENCE_TIME steps = (now - node.key()) / period + 1;
                // True when steps * period would carry the due time past kNever; the request is
                // then dropped.
                if (period > (kNever - node.key()) / steps) {
                    continue;
                }
                node.key() += steps * period;
                requests.insert(std::move(node));
            }
            if (requests.empty()) {
                changed.wait(lock);
            } else {
                changed.wait_until(lock, TimePoint(requests.begin()->first));
            }
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<REFERENCE_TIME, Request> requests;
    DWORD_PTR nextCookie = 1;
    REFERENCE_TIME lastReported = 0;
    bool stopping = false;
    std::thread thread;
};

} // namespace

HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** object) {
    return CreateBuiltinObject<SystemClock>(outer, riid, object);
}

} // namespace platform
