// SPDX-License-Identifier: LGPL-2.1-or-later
// Named values with a WMT_ATTR_DATATYPE, as stream properties (IWMPropertyVault) and header attributes
// (IWMHeaderInfo) hold them: set in any order, kept in the order first set, a name set again replaced.
#pragma once

#include <string>
#include <vector>

#include "platform/wmsdk.h"
#include "wmruntime/WideString.h"

namespace wmruntime {

struct TypedValue {
    WideString name;
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> bytes;
};

class TypedValues {
public:
    // Refuses a missing name or value and a length that does not fit the type (4 bytes for a DWORD or a
    // BOOL, 8 for a QWORD, 2 for a WORD, 16 for a GUID, whole UTF-16 units for a string).
    HRESULT Set(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length);

    const TypedValue* Find(const WideString& name) const;
    const std::vector<TypedValue>& All() const { return values; }
    void Clear() { values.clear(); }

    // The value of a DWORD or BOOL entry, or fallback when there is none of that name or it has another type.
    DWORD Number(const WideString& name, DWORD fallback) const;

    // The IWMPropertyVault::GetPropertyByName contract for one entry: a null value stores the length needed.
    static HRESULT CopyOut(const TypedValue& entry, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* length);

private:
    std::vector<TypedValue> values;
};

} // namespace wmruntime
