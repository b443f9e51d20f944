// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseReferenceClock and its schedule: GetTime never goes back, advise requests fire by the private time
// (not by the wall clock) from the advise thread, periodic requests release their semaphore once per
// period, and Unadvise takes a request back.
#include <atomic>
#include <thread>

#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// The fixture tests drive a SteppedClock, whose private time moves only through SetTime, so a test
// picks the instant a request falls due and then looks at the event or semaphore it handed over.
// Waits that expect a signal allow seconds but return as soon as it comes; waits that expect none
// are short and run out in full. The last two tests work without stepping: one lets a plain
// CBaseReferenceClock run in real time, the other calls CAMSchedule directly and passes the
// current time in itself.
constexpr REFERENCE_TIME kMs = 10000; // 100 ns units per millisecond

// A clock whose private time the test sets; it stands still in between, as a media-time clock does.
class SteppedClock : public CBaseReferenceClock {
public:
    explicit SteppedClock(HRESULT* phr) : CBaseReferenceClock("stepped clock", nullptr, phr) {}
    // The advise thread calls GetPrivateTime, a virtual that reads members of this class, so it
    // has to stop before those members are destroyed and the object falls back to its base.
    ~SteppedClock() override { StopAdviseThread(); }

    REFERENCE_TIME GetPrivateTime() override {
        if (std::this_thread::get_id() != m_creator) {
            ++m_otherThreadReads;
        }
        // Shared with SetTime, so the advise thread cannot read a half-written 64-bit time.
        CAutoLock lock(ClockLock());
        return m_time;
    }
    // How often a thread other than the one that made the clock read its private time.
    int OtherThreadReads() const { return m_otherThreadReads; }
    // Without waking the advise thread: it must notice the new time on its own.
    void SetTime(REFERENCE_TIME time) {
        CAutoLock lock(ClockLock());
        m_time = time;
    }

private:
    REFERENCE_TIME m_time = 0;
    // Initialised only after the base constructor has run, on the thread that builds the clock.
    const std::thread::id m_creator = std::this_thread::get_id();
    // Atomic because it is incremented before the lock is taken and read without it.
    std::atomic<int> m_otherThreadReads{0};
};

class ReferenceClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the clock exists, so TearDown can expect the very same number.
        objectsBefore = CBaseObject::ObjectsActive();
        HRESULT hr = S_OK;
        clock = new SteppedClock(&hr);
        ASSERT_HR(S_OK, hr);
        // The object starts with a count of 0; this is the test's one reference, and its release
        // in TearDown destroys the clock.
        clock->NonDelegatingAddRef();
        // Auto-reset: a successful wait consumes the signal, so the next wait sees only a new one.
        event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // Releases add up, to at most 100, and each successful wait takes one, so a surplus
        // release stays visible.
        semaphore = CreateSemaphoreA(nullptr, 0, 100, nullptr);
        ASSERT_TRUE(event && semaphore);
    }
    void TearDown() override {
        // The clock goes first, and its thread with it, so no request can signal a handle that is
        // already closed.
        EXPECT_EQ(0u, clock->NonDelegatingRelease());
        CloseHandle(event);
        CloseHandle(semaphore);
        EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    }

    // A true result also takes the signal away. A timeout and a failed wait both give false.
    static bool Signalled(HANDLE handle, DWORD milliseconds) {
        return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
    }

    LONG objectsBefore = 0;
    SteppedClock* clock = nullptr;
    HANDLE event = nullptr;
    HANDLE semaphore = nullptr;
};

TEST_F(ReferenceClockTest, GetTimeNeverGoesBack) {
    // Starts at -1 so that the 0 written by the call can be told from an untouched variable.
    REFERENCE_TIME time = -1;
    EXPECT_HR(S_FALSE, clock->GetTime(&time)) << "a private time of 0 has not moved";
    EXPECT_EQ(0, time);
    clock->SetTime(500);
    EXPECT_HR(S_OK, clock->GetTime(&time));
    EXPECT_EQ(500, time);
    EXPECT_HR(S_FALSE, clock->GetTime(&time));
    EXPECT_EQ(500, time);
    // Going back from 500 to 200 leaves the reported time at 500, and S_FALSE says that it did not
    // advance.
    clock->SetTime(200);
    EXPECT_HR(S_FALSE, clock->GetTime(&time));
    EXPECT_EQ(500, time);
    EXPECT_HR(E_POINTER, clock->GetTime(nullptr));
}

TEST_F(ReferenceClockTest, AdviseTimeFiresWhenThePrivateTimeGetsThere) {
    DWORD_PTR cookie = 0;
    // Due at base plus stream time: 400 ms + 600 ms = 1000 ms of private time. The step to 999 ms
    // must therefore leave the event unset.
    ASSERT_HR(S_OK, clock->AdviseTime(400 * kMs, 600 * kMs, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_NE(0u, cookie);
    // A second's wait by the wall clock is no second of private time.
    clock->SetTime(999 * kMs);
    EXPECT_FALSE(Signalled(event, 200));
    clock->SetTime(1000 * kMs);
    EXPECT_TRUE(Signalled(event, 2000)) << "the advise thread notices the time on its own";
    EXPECT_HR(S_FALSE, clock->Unadvise(cookie)) << "a one-shot request is gone once fired";
}

TEST_F(ReferenceClockTest, NoThreadReadsTheClockBeforeItsFirstRequest) {
    // An advise thread started by the base constructor would read the private time while the derived
    // clock is still being built; it may only start with the first request.
    Sleep(5 * CBaseReferenceClock::kMaxAdviseWaitMs);
    EXPECT_EQ(0, clock->OtherThreadReads());
    clock->SetTime(10 * kMs);
    DWORD_PTR cookie = 0;
    // Due at 1 ms while the clock already stands at 10 ms, so no further step is needed.
    ASSERT_HR(S_OK, clock->AdviseTime(0, kMs, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_TRUE(Signalled(event, 2000));
    // Shows that the counter does see the advise thread, which gives the 0 above its meaning.
    EXPECT_LT(0, clock->OtherThreadReads());
}

TEST_F(ReferenceClockTest, ARequestAlreadyDueFiresAtOnce) {
    clock->SetTime(50 * kMs);
    DWORD_PTR cookie = 0;
    ASSERT_HR(S_OK, clock->AdviseTime(0, 10 * kMs, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_TRUE(Signalled(event, 2000));
}

TEST_F(ReferenceClockTest, AdvisePeriodicReleasesOncePerPeriod) {
    DWORD_PTR cookie = 0;
    ASSERT_HR(S_OK,
              clock->AdvisePeriodic(100 * kMs, 100 * kMs, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie));
    EXPECT_FALSE(Signalled(semaphore, 100));
    for (int period = 1; period <= 3; ++period) {
        // Steps to 100, 200 and 300 ms, each exactly on a due time. The second wait in each round
        // would catch a surplus release.
        clock->SetTime(period * 100 * kMs);
        EXPECT_TRUE(Signalled(semaphore, 2000)) << "period " << period;
        EXPECT_FALSE(Signalled(semaphore, 60)) << "period " << period << " released once";
    }
    // S_OK, since a periodic request stays scheduled after firing, unlike a one-shot one.
    EXPECT_HR(S_OK, clock->Unadvise(cookie));
    clock->SetTime(1000 * kMs);
    EXPECT_FALSE(Signalled(semaphore, 100)) << "after Unadvise";
    EXPECT_HR(S_FALSE, clock->Unadvise(cookie));
}

TEST_F(ReferenceClockTest, UnadvisedRequestsNeverFire) {
    DWORD_PTR cookie = 0;
    ASSERT_HR(S_OK, clock->AdviseTime(0, 100 * kMs, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_HR(S_OK, clock->Unadvise(cookie));
    clock->SetTime(200 * kMs);
    // Wakes the advise thread at 200 ms, past the due time of 100 ms, so the silence comes from
    // the removed request and not from a sleeping thread.
    clock->TriggerThread();
    EXPECT_FALSE(Signalled(event, 100));
}

TEST_F(ReferenceClockTest, RefusesBadRequests) {
    HEVENT e = reinterpret_cast<HEVENT>(event);
    HSEMAPHORE s = reinterpret_cast<HSEMAPHORE>(semaphore);
    DWORD_PTR cookie = 0;
    // The calls run in order while the table is being filled; the loop only compares stored
    // results. 100 + -1 would give a valid 99, yet the negative stream time is refused on its own,
    // and INT64_MAX + 1 must be refused, not wrapped round.
    struct Case {
        const char* what;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"no cookie", clock->AdviseTime(0, 1, e, nullptr), E_POINTER},
        {"no event", clock->AdviseTime(0, 1, 0, &cookie), E_INVALIDARG},
        {"negative stream time", clock->AdviseTime(100, -1, e, &cookie), E_INVALIDARG},
        {"time 0", clock->AdviseTime(0, 0, e, &cookie), E_INVALIDARG},
        {"time beyond the range", clock->AdviseTime(INT64_MAX, 1, e, &cookie), E_INVALIDARG},
        {"periodic without cookie", clock->AdvisePeriodic(1, 1, s, nullptr), E_POINTER},
        {"periodic without semaphore", clock->AdvisePeriodic(1, 1, 0, &cookie), E_INVALIDARG},
        {"periodic from 0", clock->AdvisePeriodic(0, 1, s, &cookie), E_INVALIDARG},
        {"period 0", clock->AdvisePeriodic(1, 0, s, &cookie), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_HR(c.expected, c.result) << c.what;
    }
    EXPECT_HR(S_FALSE, clock->Unadvise(12345));
}

TEST_F(ReferenceClockTest, TheBaseClockRunsOnTheSystemsMonotonicTime) {
    HRESULT hr = S_OK;
    // Nothing holds the new object until the query below takes the first reference.
    auto* system = new CBaseReferenceClock("system time", nullptr, &hr);
    ASSERT_HR(S_OK, hr);
    ComPtr<IReferenceClock> reference;
    ASSERT_HR(S_OK, system->NonDelegatingQueryInterface(IID_IReferenceClock, reference.ReceiveVoid()));
    REFERENCE_TIME first = 0;
    REFERENCE_TIME later = 0;
    reference->GetTime(&first);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_HR(S_OK, reference->GetTime(&later));
    // The sleep is 30 ms; asking for only 20 leaves room for a coarse timer.
    EXPECT_GE(later - first, 20 * kMs);

    DWORD_PTR cookie = 0;
    ASSERT_HR(S_OK, reference->AdviseTime(later, 50 * kMs, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_FALSE(Signalled(event, 0));
    EXPECT_TRUE(Signalled(event, 5000));
    // Drops the only reference, so the clock is gone before TearDown closes the event and counts
    // objects.
    reference.Reset();
}

TEST(ScheduleTest, FiresDueRequestsInOrderAndReportsTheNextTime) {
    // Manual-reset, unlike the fixture's event: once set it stays set through any number of waits.
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE periodic = CreateSemaphoreA(nullptr, 0, 100, nullptr);
    CAMSchedule schedule(nullptr);
    EXPECT_EQ(CAMSchedule::kNoAdvise, schedule.Advise(1000));
    // Added in the order 200, 100, 150, so the next time of 100 shows that the schedule sorts by
    // due time.
    DWORD_PTR a = schedule.AddAdvisePacket(200, 0, second);
    DWORD_PTR b = schedule.AddAdvisePacket(100, 0, first);
    DWORD_PTR c = schedule.AddAdvisePacket(150, 100, periodic);
    EXPECT_TRUE(a && b && c && a != b && b != c);
    EXPECT_EQ(3u, schedule.GetAdviseCount());
    EXPECT_EQ(100, schedule.GetNextAdviseTime());

    // A request due exactly now fires. That takes out 100 and leaves 150 as the next time.
    EXPECT_EQ(150, schedule.Advise(100));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0));
    // The periodic request fires and moves on to 250, so the one-shot at 200 comes next.
    EXPECT_EQ(200, schedule.Advise(150));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(periodic, 0));
    // Late by several periods: one release, then due again on the next boundary after now.
    EXPECT_EQ(650, schedule.Advise(560));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(periodic, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(periodic, 0));
    // Both one-shot requests left when they fired; the periodic one remains until Unadvise.
    EXPECT_EQ(1u, schedule.GetAdviseCount());
    EXPECT_HR(S_OK, schedule.Unadvise(c));
    EXPECT_EQ(CAMSchedule::kNoAdvise, schedule.GetNextAdviseTime());
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(periodic);
}

} // namespace
} // namespace dshowtest
