// SPDX-License-Identifier: LGPL-2.1-or-later
// CMemAllocator: IMemAllocator over one block of memory, cut into equal buffers with CMediaSample objects.
// Commit allocates the block, Decommit frees it once every sample has come back (until then GetBuffer
// fails, and waiters wake). Every sample handed out holds a reference to the allocator, so a sample can be
// released after its last other user let go of the allocator.
//
// Thread-safe: GetBuffer waits on the streaming thread while the application's thread decommits.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "baseclasses/MediaSample.h"
#include "baseclasses/Unknown.h"

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator(LPCSTR name, LPUNKNOWN outer, HRESULT* phr);
    ~CMemAllocator() override;

    // A new allocator for a class factory.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // VFW_E_ALREADY_COMMITTED, VFW_E_BUFFERS_OUTSTANDING, VFW_E_BADALIGN for an alignment that is no power
    // of two, E_INVALIDARG for negative counts or sizes or a block too large. The actual buffer size is
    // rounded up so that prefix plus buffer fill whole alignment units; every buffer (after its prefix) is
    // aligned.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                            ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    // VFW_E_SIZENOTSET before SetProperties gave buffers, E_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // Waits for a free buffer unless AM_GBF_NOWAIT (then VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED when not
    // committed or decommitted while waiting. The times are not used.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                        DWORD flags) override;
    // E_INVALIDARG for a sample that is not an outstanding one of this allocator.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

private:
    // With m_mutex held.
    bool AllFree() const { return m_free.size() == m_samples.size(); }
    HRESULT AllocateLocked();
    void FreeLocked();

    std::mutex m_mutex;
    std::condition_variable m_bufferFreed;
    ALLOCATOR_PROPERTIES m_props;
    bool m_committed;
    std::unique_ptr<BYTE[]> m_block;
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
    std::vector<CMediaSample*> m_free;
};

// A new memory allocator with one reference for the caller.
HRESULT CreateMemoryAllocator(IMemAllocator** allocator);
