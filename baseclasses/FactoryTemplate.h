// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's factory table: one CFactoryTemplate per COM class the module serves, with the filter setup
// records that registration hands to the filter mapper. The module defines the table as constant data and
// passes it to the entry-point helpers of baseclasses/Module.h.
#pragma once

#include "baseclasses/Unknown.h"
#include "platform/dshow.h"

// Filter setup data: the registration records of the filter mapper under the names filter modules use.
// REGFILTERPINS::strName is not const; give it a WCHAR array rather than a literal.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;
typedef struct _AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER;

// Makes one object, not yet referenced (count 0). It stores a failure in *phr and may still return the
// object, which the class factory then destroys; null means no object (E_OUTOFMEMORY unless *phr says more).
typedef CUnknown*(WINAPI* LPFNNewCOMObject)(LPUNKNOWN outer, HRESULT* phr);
// Called with TRUE when the module is loaded into a process and FALSE when it is unloaded.
typedef void(WINAPI* LPFNInitRoutine)(BOOL loading, const CLSID* classId);

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;                      // may be null
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter; // null for a class that is no filter

    BOOL IsClassID(REFCLSID classId) const { return IsEqualCLSID(classId, *m_ClsID); }
    CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};
