// SPDX-License-Identifier: LGPL-2.1-or-later
// CMemAllocator: buffers cut from one block, handed out and taken back.
#include "baseclasses/MemAllocator.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

bool IsPowerOfTwo(LONG value) {
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

CMemAllocator::CMemAllocator(LPCSTR name, LPUNKNOWN outer, HRESULT* /*phr*/)
    : CUnknown(name, outer), m_props(), m_committed(false) {}

CMemAllocator::~CMemAllocator() {
    std::lock_guard<std::mutex> lock(m_mutex);
    FreeLocked();
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* allocator = new (std::nothrow) CMemAllocator("memory allocator", outer, phr);
    if (!allocator && phr) {
        *phr = E_OUTOFMEMORY;
    }
    return allocator;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMemAllocator)) {
        *object = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_committed) {
        return VFW_E_ALREADY_COMMITTED;
    }
    if (!AllFree()) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    if (!IsPowerOfTwo(request->cbAlign)) {
        return VFW_E_BADALIGN;
    }
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    // Each buffer with its prefix fills whole alignment units, so every buffer after the first stays
    // aligned; the whole block must fit a LONG count of bytes.
    int64_t align = request->cbAlign;
    int64_t stride = (int64_t(request->cbPrefix) + request->cbBuffer + align - 1) / align * align;
    if (stride - request->cbPrefix > INT32_MAX || stride * request->cBuffers + align > INT32_MAX) {
        return E_INVALIDARG;
    }
    FreeLocked();
    m_props = *request;
    m_props.cbBuffer = static_cast<LONG>(stride - request->cbPrefix);
    *actual = m_props;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (!properties) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    *properties = m_props;
    return S_OK;
}

HRESULT CMemAllocator::AllocateLocked() {
    size_t align = static_cast<size_t>(m_props.cbAlign);
    size_t stride = static_cast<size_t>(m_props.cbPrefix) + static_cast<size_t>(m_props.cbBuffer);
    size_t count = static_cast<size_t>(m_props.cBuffers);
    m_block.reset(new (std::nothrow) BYTE[stride * count + align]);
    if (!m_block) {
        return E_OUTOFMEMORY;
    }
    // The first buffer proper (after its prefix) starts on an alignment boundary.
    uintptr_t first = reinterpret_cast<uintptr_t>(m_block.get()) + static_cast<uintptr_t>(m_props.cbPrefix);
    first = (first + align - 1) / align * align;
    BYTE* data = reinterpret_cast<BYTE*>(first);
    for (size_t i = 0; i < count; ++i) {
        HRESULT hr = S_OK;
        std::unique_ptr<CMediaSample> sample(
            new (std::nothrow) CMediaSample("media sample", this, &hr, data + i * stride, m_props.cbBuffer));
        if (!sample || FAILED(hr)) {
            FreeLocked();
            return sample ? hr : E_OUTOFMEMORY;
        }
        m_free.push_back(sample.get());
        m_samples.push_back(std::move(sample));
    }
    return S_OK;
}

void CMemAllocator::FreeLocked() {
    m_free.clear();
    m_samples.clear();
    m_block.reset();
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Commit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_committed) {
        return S_OK;
    }
    if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0) {
        return VFW_E_SIZENOTSET;
    }
    // Buffers still out since the last Decommit are taken back into use as they are.
    if (!m_block) {
        try {
            m_samples.reserve(static_cast<size_t>(m_props.cBuffers));
            m_free.reserve(static_cast<size_t>(m_props.cBuffers));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = AllocateLocked();
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_committed = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Decommit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_committed) {
        return S_OK;
    }
    m_committed = false;
    m_bufferFreed.notify_all();
    if (AllFree()) {
        FreeLocked();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                                   REFERENCE_TIME* /*stop*/, DWORD flags) {
    if (!sample) {
        return E_POINTER;
    }
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_committed) {
                return VFW_E_NOT_COMMITTED;
            }
            if (!m_free.empty()) {
                break;
            }
            if (flags & AM_GBF_NOWAIT) {
                return VFW_E_TIMEOUT;
            }
            m_bufferFreed.wait(lock);
        }
        taken = m_free.back();
        m_free.pop_back();
        taken->SetFirstReference();
    }
    // The sample keeps the allocator alive until it comes back.
    NonDelegatingAddRef();
    *sample = taken;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) {
        return E_POINTER;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto owned = std::find_if(m_samples.begin(), m_samples.end(),
                                  [sample](const std::unique_ptr<CMediaSample>& candidate) {
                                      return static_cast<IMediaSample*>(candidate.get()) == sample;
                                  });
        if (owned == m_samples.end() ||
            std::find(m_free.begin(), m_free.end(), owned->get()) != m_free.end()) {
            return E_INVALIDARG;
        }
        m_free.push_back(owned->get());
        if (!m_committed && AllFree()) {
            FreeLocked();
        } else {
            m_bufferFreed.notify_one();
        }
    }
    NonDelegatingRelease();
    return S_OK;
}

HRESULT CreateMemoryAllocator(IMemAllocator** allocator) {
    if (!allocator) {
        return E_POINTER;
    }
    *allocator = nullptr;
    HRESULT hr = S_OK;
    CUnknown* created = CMemAllocator::CreateInstance(nullptr, &hr);
    if (!created) {
        return hr;
    }
    created->NonDelegatingAddRef();
    hr = created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
    created->NonDelegatingRelease();
    return hr;
}
