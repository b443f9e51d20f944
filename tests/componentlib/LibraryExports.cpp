// SPDX-License-Identifier: LGPL-2.1-or-later
// The component registry library as the tests reach it.
#include "tests/componentlib/LibraryExports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace componentlib_test {

#ifdef _WIN32

namespace {

// The member functions, with the platform compiler's calling convention for members.
struct GlobalMemMembers {
    void*(__thiscall* construct)(void* self);
    void(__thiscall* destruct)(void* self);
    void*(__thiscall* assign)(void* self, const void* other);
    void*(__thiscall* create)(void* self, unsigned long size, const char* name, int* existed,
                              unsigned long* error);
    int(__thiscall* destroy)(void* self, unsigned long* error);
};

// The one decorated name that starts with prefix (the function's or member's name and scope), resolved.
template <class Function> Function Resolve(const char* prefix) {
    for (const char* name : DecoratedExportNames()) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) != 0) {
            continue;
        }
        FARPROC address = GetProcAddress(LibraryModule(), name);
        if (address == nullptr) {
            std::fprintf(stderr, "scrivane.ax does not export %s\n", name);
            std::abort();
        }
        return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    }
    std::fprintf(stderr, "scrivane.def names no export for %s\n", prefix);
    std::abort();
}

const GlobalMemMembers& Members() {
    static const GlobalMemMembers members = {
        Resolve<decltype(GlobalMemMembers::construct)>("??0COVGlobalMemObj@@"),
        Resolve<decltype(GlobalMemMembers::destruct)>("??1COVGlobalMemObj@@"),
        Resolve<decltype(GlobalMemMembers::assign)>("??4COVGlobalMemObj@@"),
        Resolve<decltype(GlobalMemMembers::create)>("?Create@COVGlobalMemObj@@"),
        Resolve<decltype(GlobalMemMembers::destroy)>("?Destroy@COVGlobalMemObj@@"),
    };
    return members;
}

} // namespace

const std::vector<const char*>& DecoratedExportNames() {
    static const std::vector<const char*> names = {
#include "DecoratedNames.inc"
    };
    return names;
}

HMODULE LibraryModule() {
    static HMODULE module = LoadLibraryA("scrivane.ax");
    if (module == nullptr) {
        std::fprintf(stderr, "scrivane.ax does not load: error %lu\n", GetLastError());
        std::abort();
    }
    return module;
}

const LibraryExports& Library() {
    static const LibraryExports exports = {
#define OV_RESOLVE(name) Resolve<decltype(&::name)>("?" #name "@@"),
        OV_LIBRARY_FUNCTIONS(OV_RESOLVE)
#undef OV_RESOLVE
    };
    return exports;
}

SharedBlock::SharedBlock() : m_constructorResult(Members().construct(m_object)) {}

SharedBlock::~SharedBlock() {
    Members().destruct(m_object);
}

SharedBlock& SharedBlock::operator=(const SharedBlock& other) {
    Members().assign(m_object, other.m_object);
    return *this;
}

void* SharedBlock::Create(unsigned long size, const char* name, int* existed, unsigned long* error) {
    return Members().create(m_object, size, name, existed, error);
}

int SharedBlock::Destroy(unsigned long* error) {
    return Members().destroy(m_object, error);
}

#else

const LibraryExports& Library() {
    static const LibraryExports exports = {
#define OV_ADDRESS(name) &::name,
        OV_LIBRARY_FUNCTIONS(OV_ADDRESS)
#undef OV_ADDRESS
    };
    return exports;
}

SharedBlock::SharedBlock() = default;

SharedBlock::~SharedBlock() = default;

SharedBlock& SharedBlock::operator=(const SharedBlock& other) {
    m_object = other.m_object;
    return *this;
}

void* SharedBlock::Create(unsigned long size, const char* name, int* existed, unsigned long* error) {
    return m_object.Create(size, name, existed, error);
}

int SharedBlock::Destroy(unsigned long* error) {
    return m_object.Destroy(error);
}

#endif

} // namespace componentlib_test
