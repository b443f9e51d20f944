// SPDX-License-Identifier: LGPL-2.1-or-later
// The replaced operator new of FailingAllocations.h.
#include "tests/support/allocation/FailingAllocations.h"

#include <cstdlib>
#include <new>

// The bounds of the program's own code, set by the linker.
extern "C" const char __executable_start;
extern "C" const char etext;

namespace failingallocations {
namespace {

std::atomic<long> g_allowed{-1}; // allocations still allowed; -1 while no failure is armed
std::atomic<bool> g_failed{false};

bool FromTheProgram(const void* caller) {
    const char* address = static_cast<const char*>(caller);
    return address >= &__executable_start && address < &etext;
}

bool MayAllocate(const void* caller) {
    if (g_allowed.load() < 0 || FromTheProgram(caller)) {
        return true;
    }
    long left = g_allowed.load();
    while (left > 0 && !g_allowed.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 0) {
        return true;
    }
    g_failed = true;
    return false;
}

} // namespace

void Arm(long allowed) {
    g_failed = false;
    g_allowed = allowed;
}

bool Disarm() {
    g_allowed = -1;
    return g_failed.exchange(false);
}

} // namespace failingallocations

using failingallocations::MayAllocate;

namespace {

void* Allocate(std::size_t size, const void* caller) {
    if (!MayAllocate(caller)) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size, const void* caller) noexcept {
    return MayAllocate(caller) ? std::malloc(size != 0 ? size : 1) : nullptr;
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
// The non-throwing forms too, so every allocation of the program comes from the same place (and a runtime
// such as AddressSanitizer sees each block freed the way it was made).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
