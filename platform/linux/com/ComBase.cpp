// SPDX-License-Identifier: LGPL-2.1-or-later
// The COM library's per-thread initialisation and the task allocator.
//
// CoInitialize(Ex) counts per thread, as on Windows: the first call answers S_OK, later ones S_FALSE, and a
// call for the other threading model RPC_E_CHANGED_MODE without being counted. There are no apartments to
// marshal between: objects are called directly from every thread, which is what in-process servers marked
// "Both" or "Free" expect and what the objects of this system need.
#include <atomic>
#include <cstdlib>

#include "platform/linux/helpers/apartment.h"
#include "platform/linux/sdk/combase.h"

namespace {

std::atomic<int> multithreadedThreads{0}; // threads of the process in the multithreaded apartment

struct ThreadComState {
    ULONG initializations = 0;
    bool apartmentThreaded = false;

    void Leave() {
        if (initializations > 0 && --initializations == 0 && !apartmentThreaded) {
            --multithreadedThreads;
        }
    }
    ~ThreadComState() {
        // A thread that ends without CoUninitialize leaves the multithreaded apartment all the same.
        if (initializations > 0 && !apartmentThreaded) {
            --multithreadedThreads;
        }
    }
};

thread_local ThreadComState comState;

} // namespace

namespace platform {

bool ComUsableOnThisThread() {
    return comState.initializations > 0 || multithreadedThreads.load() > 0;
}

} // namespace platform

extern "C" HRESULT STDAPICALLTYPE CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

// The reserved pointer is ignored, as Windows ignores what old programs pass there.
extern "C" HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID, DWORD coInit) {
    const bool apartmentThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
    if (comState.initializations > 0) {
        if (comState.apartmentThreaded != apartmentThreaded) {
            return RPC_E_CHANGED_MODE;
        }
        ++comState.initializations;
        return S_FALSE;
    }
    comState.initializations = 1;
    comState.apartmentThreaded = apartmentThreaded;
    if (!apartmentThreaded) {
        ++multithreadedThreads;
    }
    return S_OK;
}

extern "C" void STDAPICALLTYPE CoUninitialize() {
    comState.Leave();
}

extern "C" LPVOID STDAPICALLTYPE CoTaskMemAlloc(SIZE_T size) {
    return std::malloc(size);
}

extern "C" LPVOID STDAPICALLTYPE CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    if (block && size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

extern "C" void STDAPICALLTYPE CoTaskMemFree(LPVOID block) {
    std::free(block);
}
