// SPDX-License-Identifier: LGPL-2.1-or-later
// IWriterFlag: a custom interface of the filter that records one 8-bit flag. Nothing in the filter reads the
// flag; the interface exists so that applications written against it keep working.
#pragma once

#include "platform/com.h"

// {F908BCA3-5A78-42D6-8062-F98E4596B9BE}
DEFINE_GUID(IID_IWriterFlag, 0xF908BCA3, 0x5A78, 0x42D6, 0x80, 0x62, 0xF9, 0x8E, 0x45, 0x96, 0xB9, 0xBE);

struct IWriterFlag : public IUnknown {
    // Keeps the low 8 bits of the value; S_OK for every value.
    virtual HRESULT STDMETHODCALLTYPE SetWriterFlag(DWORD value) = 0;
};
