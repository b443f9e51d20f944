// SPDX-License-Identifier: LGPL-2.1-or-later
// CMemAllocator and CMediaSample: the properties rules, commit and decommit with buffers out, waiting for a
// buffer, alignment, and a sample's properties and times.
#include <cstdint>
#include <thread>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// Drives a memory allocator through its life: set the properties, commit, get buffers, decommit,
// release. The fixture gives each test a fresh allocator, and Set passes the four property values
// on and keeps the granted ones in actual. Properties can change only while the allocator is
// decommitted and no buffer is out, so the tests call in that order or break it to see the error.
// Afterwards the count of live base class objects must be back at its starting value, which
// catches a sample or an allocator that is still held.
class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        objectsBefore = CBaseObject::ObjectsActive();
        ASSERT_HR(S_OK, CreateMemoryAllocator(allocator.Receive()));
    }
    void TearDown() override {
        // The samples are locals of the test bodies and are gone by now, so this drops the last
        // reference and the allocator no longer counts as active.
        allocator.Reset();
        EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    }

    // The arguments are in the field order of ALLOCATOR_PROPERTIES. The granted values land in
    // actual and may differ from the request, as the alignment test shows.
    HRESULT Set(LONG buffers, LONG size, LONG align, LONG prefix) {
        ALLOCATOR_PROPERTIES request = {buffers, size, align, prefix};
        return allocator->SetProperties(&request, &actual);
    }

    LONG objectsBefore = 0;
    ComPtr<IMemAllocator> allocator;
    ALLOCATOR_PROPERTIES actual = {};
};

// An alignment must be a power of two, which neither 0 nor 3 is, and the other values must not be
// negative. For the large case, 0x10000 buffers of 0x10000 bytes make 2 to the power of 32, beyond
// the largest LONG.
TEST_F(AllocatorTest, SetPropertiesRefusesBadRequests) {
    struct Case {
        const char* what;
        ALLOCATOR_PROPERTIES request;
        HRESULT expected;
    } cases[] = {
        {"no alignment", {1, 100, 0, 0}, VFW_E_BADALIGN},
        {"alignment of 3", {1, 100, 3, 0}, VFW_E_BADALIGN},
        {"negative count", {-1, 100, 1, 0}, E_INVALIDARG},
        {"negative size", {1, -100, 1, 0}, E_INVALIDARG},
        {"negative prefix", {1, 100, 1, -4}, E_INVALIDARG},
        {"more than a LONG can count", {0x10000, 0x10000, 1, 0}, E_INVALIDARG},
        {"two buffers of 100", {2, 100, 1, 0}, S_OK},
    };
    for (const Case& c : cases) {
        // SetProperties takes a pointer to a request that is not const, so it gets a copy of the
        // const table entry.
        ALLOCATOR_PROPERTIES request = c.request;
        EXPECT_HR(c.expected, allocator->SetProperties(&request, &actual)) << c.what;
    }
    EXPECT_HR(E_POINTER, allocator->SetProperties(nullptr, &actual));
}

TEST_F(AllocatorTest, CommitNeedsBuffersAndLocksTheProperties) {
    // A new allocator has no buffer count or size yet, so there is nothing to allocate.
    EXPECT_HR(VFW_E_SIZENOTSET, allocator->Commit());
    ComPtr<IMediaSample> sample;
    EXPECT_HR(VFW_E_NOT_COMMITTED, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
    ASSERT_HR(S_OK, Set(2, 100, 1, 0));
    ASSERT_HR(S_OK, allocator->Commit());
    EXPECT_HR(VFW_E_ALREADY_COMMITTED, Set(2, 100, 1, 0));
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
    // Succeeds although a buffer is still out; that buffer stays valid, and only the change of
    // properties has to wait for it.
    ASSERT_HR(S_OK, allocator->Decommit());
    EXPECT_HR(VFW_E_BUFFERS_OUTSTANDING, Set(2, 100, 1, 0));
    // Passing sample again lets go of the buffer it held, before GetBuffer fails for the
    // decommitted allocator. That returns the last outstanding buffer, which is why Set succeeds
    // next when it failed just before.
    EXPECT_HR(VFW_E_NOT_COMMITTED, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
    EXPECT_FALSE(sample);
    EXPECT_HR(S_OK, Set(3, 50, 1, 0)) << "every buffer is back";
    ALLOCATOR_PROPERTIES got;
    ASSERT_HR(S_OK, allocator->GetProperties(&got));
    EXPECT_EQ(3, got.cBuffers);
    EXPECT_EQ(50, got.cbBuffer);
}

TEST_F(AllocatorTest, BuffersAreAlignedAfterTheirPrefix) {
    ASSERT_HR(S_OK, Set(3, 100, 16, 8));
    // Prefix and data together are rounded up to the alignment: 8 + 100 = 108 becomes 112, the
    // next multiple of 16, and 112 - 8 leaves 104 bytes for the data.
    EXPECT_EQ(104, actual.cbBuffer) << "prefix and buffer fill whole alignment units";
    EXPECT_EQ(8, actual.cbPrefix);
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMediaSample> samples[3];
    for (auto& sample : samples) {
        ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
        BYTE* data = nullptr;
        ASSERT_HR(S_OK, sample->GetPointer(&data));
        // The alignment applies to the data pointer and not to the start of the prefix 8 bytes
        // before it.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 16);
        EXPECT_EQ(104, sample->GetSize());
        data[-8] = 0xAA; // the prefix is ours to write
        // The last byte of the enlarged buffer, so the whole granted size is usable and not just
        // the 100 bytes requested.
        data[103] = 0x55;
    }
    ComPtr<IMediaSample> none;
    // The three buffers are held by samples, and with AM_GBF_NOWAIT the call returns at once
    // instead of waiting for one.
    EXPECT_HR(VFW_E_TIMEOUT, allocator->GetBuffer(none.Receive(), nullptr, nullptr, AM_GBF_NOWAIT));
}

// The pool has a single buffer, so a second GetBuffer must block. It is woken once by a returned
// buffer and once by a decommit, each time from another thread.
TEST_F(AllocatorTest, AWaitingGetBufferWakesForAReturnedBufferOrADecommit) {
    ASSERT_HR(S_OK, Set(1, 10, 1, 0));
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMediaSample> first;
    ASSERT_HR(S_OK, allocator->GetBuffer(first.Receive(), nullptr, nullptr, 0));
    // Kept for comparing addresses only, as first is emptied by the other thread.
    IMediaSample* firstRaw = first.Get();

    IMemAllocator* pool = allocator.Get();
    std::thread release([&first] {
        // The delay gives GetBuffer on the other side time to start waiting, so that the release
        // really has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first.Reset();
    });
    HRESULT hr = E_FAIL;
    IMediaSample* second = nullptr;
    // Run with a time limit, so a wake-up that never comes fails the test and does not hang it.
    ASSERT_TRUE(CallWithTimeout([pool, &second] { return pool->GetBuffer(&second, nullptr, nullptr, 0); },
                                5000, &hr));
    release.join();
    EXPECT_HR(S_OK, hr);
    EXPECT_EQ(firstRaw, second) << "the one buffer came back";

    // Second still holds the only buffer, so this time nothing but the decommit can end the wait.
    std::thread decommit([pool] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pool->Decommit();
    });
    IMediaSample* third = nullptr;
    ASSERT_TRUE(
        CallWithTimeout([pool, &third] { return pool->GetBuffer(&third, nullptr, nullptr, 0); }, 5000, &hr));
    decommit.join();
    // A wait ended by a decommit fails like a call on a decommitted allocator and hands out no
    // sample.
    EXPECT_HR(VFW_E_NOT_COMMITTED, hr);
    EXPECT_FALSE(third);
    // A raw pointer owns its reference only by convention. Without this call the allocator would
    // stay alive and the count in TearDown would be off.
    second->Release();
}

TEST_F(AllocatorTest, ASampleKeepsItsAllocatorAlive) {
    ASSERT_HR(S_OK, Set(1, 10, 1, 0));
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
    ASSERT_HR(S_OK, allocator->Decommit());
    allocator.Reset();
    // Exactly one more than before: the allocator counts as an active object, the sample does not
    // add to the count.
    EXPECT_EQ(objectsBefore + 1, CBaseObject::ObjectsActive())
        << "the allocator lives while its sample is out";
    BYTE* data = nullptr;
    ASSERT_HR(S_OK, sample->GetPointer(&data));
    // The last of the 10 bytes, so the memory must still be there after the decommit and after the
    // test's reference to the allocator is gone.
    data[9] = 1;
    // Returning the last sample lets the allocator go as well, which TearDown confirms through the
    // count.
    sample.Reset();
    EXPECT_HR(E_POINTER, CreateMemoryAllocator(nullptr));
}

TEST_F(AllocatorTest, ReleaseBufferTakesOnlyItsOwnOutstandingSamples) {
    ASSERT_HR(S_OK, Set(1, 10, 1, 0));
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMemAllocator> other;
    ASSERT_HR(S_OK, CreateMemoryAllocator(other.Receive()));
    ComPtr<IMediaSample> sample;
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
    // The sample is outstanding, but from allocator. The other allocator must refuse it, or it
    // would take in a buffer it does not own.
    EXPECT_HR(E_INVALIDARG, other->ReleaseBuffer(sample.Get()));
}

// Sets a sample's properties one at a time, reads them back together through IMediaSample2, and
// then sends the sample through the allocator to see them cleared.
TEST_F(AllocatorTest, SampleTimesLengthsFlagsAndType) {
    ASSERT_HR(S_OK, Set(1, 100, 1, 0));
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));

    REFERENCE_TIME start = -1;
    REFERENCE_TIME stop = -1;
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    REFERENCE_TIME setStart = 100;
    REFERENCE_TIME setStop = 200;
    ASSERT_HR(S_OK, sample->SetTime(&setStart, nullptr));
    // Without a stop time the call still succeeds but says so in its result, and reports the start
    // plus one, here 101.
    EXPECT_HR(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
    EXPECT_EQ(100, start);
    EXPECT_EQ(101, stop);
    ASSERT_HR(S_OK, sample->SetTime(&setStart, &setStop));
    EXPECT_HR(S_OK, sample->GetTime(&start, &stop));
    EXPECT_EQ(200, stop);
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&mediaStart, &mediaStop));

    EXPECT_EQ(100, sample->GetActualDataLength());
    // The limit is the buffer size of 100. A new sample starts with that as its actual length.
    EXPECT_HR(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(101));
    EXPECT_HR(S_OK, sample->SetActualDataLength(40));
    EXPECT_HR(S_FALSE, sample->IsSyncPoint());
    ASSERT_HR(S_OK, sample->SetSyncPoint(TRUE));
    EXPECT_HR(S_OK, sample->IsSyncPoint());
    ASSERT_HR(S_OK, sample->SetDiscontinuity(TRUE));
    EXPECT_HR(S_OK, sample->IsDiscontinuity());

    // Starts as a pointer that is not null, so the check below shows that GetMediaType cleared it.
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_HR(S_FALSE, sample->GetMediaType(&type));
    EXPECT_FALSE(type);
    CMediaType audio = AudioType(PcmFormat(8000, 1));
    ASSERT_HR(S_OK, sample->SetMediaType(&audio));
    ASSERT_HR(S_OK, sample->GetMediaType(&type));
    EXPECT_TRUE(CMediaType(*type) == audio);
    // GetMediaType hands out a copy that belongs to the caller.
    DeleteMediaType(type);

    ComPtr<IMediaSample2> sample2;
    ASSERT_HR(S_OK, sample->QueryInterface(IID_IMediaSample2, sample2.ReceiveVoid()));
    AM_SAMPLE2_PROPERTIES properties = {};
    ASSERT_HR(S_OK, sample2->GetProperties(sizeof(properties), reinterpret_cast<BYTE*>(&properties)));
    EXPECT_EQ(sizeof(properties), properties.cbData);
    EXPECT_EQ(40, properties.lActual);
    EXPECT_EQ(100, properties.tStart);
    EXPECT_EQ(200, properties.tStop);
    EXPECT_EQ(100, properties.cbBuffer);
    // The flags collect the earlier calls: sync point, discontinuity, the media type, and the two
    // times. Preroll was not set, so its flag must be missing.
    DWORD expectedFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TYPECHANGED |
                          AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    EXPECT_EQ(expectedFlags, properties.dwSampleFlags);
    // This is a second reference to the sample. While it is held, resetting sample would not
    // return the buffer.
    sample2.Reset();

    // A sample comes back from the allocator with its properties cleared.
    IMediaSample* raw = sample.Get();
    sample.Reset();
    // The only buffer has just been returned, so the call does not block and must give the same
    // sample again.
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));
    EXPECT_EQ(raw, sample.Get());
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    EXPECT_HR(S_FALSE, sample->IsSyncPoint());
    EXPECT_HR(S_FALSE, sample->GetMediaType(&type));
    // The length of 40 set above is gone too; the full buffer size is back.
    EXPECT_EQ(100, sample->GetActualDataLength());
}

} // namespace
} // namespace dshowtest
