// SPDX-License-Identifier: LGPL-2.1-or-later
// BSTRs: UTF-16 strings on the heap with their length in bytes stored in the four bytes before the first
// character and a terminator after the last, as Windows lays them out, so SysStringLen is exact even for
// strings that hold zeros.
#include <cstdlib>
#include <cstring>

#include "platform/linux/sdk/combase.h"
#include "platform/linux/sdk/kernel.h"

namespace {

typedef DWORD BstrPrefix; // the length in bytes, terminator not counted

BstrPrefix* PrefixOf(BSTR text) {
    return reinterpret_cast<BstrPrefix*>(reinterpret_cast<BYTE*>(text) - sizeof(BstrPrefix));
}

} // namespace

extern "C" BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* text, UINT length) {
    const UINT largest = (0xFFFFFFFFu - sizeof(BstrPrefix) - sizeof(OLECHAR)) / sizeof(OLECHAR);
    if (length > largest) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(BstrPrefix) + bytes + sizeof(OLECHAR)));
    if (!block) {
        return nullptr;
    }
    const BstrPrefix prefix = static_cast<BstrPrefix>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    BSTR result = reinterpret_cast<BSTR>(block + sizeof(BstrPrefix));
    if (text) {
        std::memcpy(result, text, bytes);
    } else {
        std::memset(result, 0, bytes);
    }
    result[length] = 0;
    return result;
}

extern "C" BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* text) {
    if (!text) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(lstrlenW(text)));
}

extern "C" void STDAPICALLTYPE SysFreeString(BSTR text) {
    if (text) {
        std::free(PrefixOf(text));
    }
}

extern "C" UINT STDAPICALLTYPE SysStringLen(BSTR text) {
    if (!text) {
        return 0;
    }
    BstrPrefix prefix;
    std::memcpy(&prefix, PrefixOf(text), sizeof prefix);
    return prefix / sizeof(OLECHAR);
}
