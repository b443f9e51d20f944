// SPDX-License-Identifier: LGPL-2.1-or-later
// The multi-language object for the Linux target: IMultiLanguage in the documented method order, of which the
// platform implements the language-tag lookup (GetRfc1766FromLcid); the other methods answer E_NOTIMPL.
#pragma once

#include "platform/linux/sdk/combase.h"
#include "platform/linux/sdk/types.h"

interface IEnumCodePage;
interface IEnumRfc1766;
interface IMLangConvertCharset;
struct tagMIMECPINFO;
struct tagMIMECSETINFO;
struct tagRFC1766INFO;
typedef tagMIMECPINFO* PMIMECPINFO;
typedef tagMIMECSETINFO* PMIMECSETINFO;
typedef tagRFC1766INFO* PRFC1766INFO;

DEFINE_GUID(CLSID_CMultiLanguage, 0x275c23e2, 0x3747, 0x11d0, 0x9f, 0xea, 0x00, 0xaa, 0x00, 0x3f, 0x86, 0x46);
DEFINE_GUID(IID_IMultiLanguage, 0x275c23e1, 0x3747, 0x11d0, 0x9f, 0xea, 0x00, 0xaa, 0x00, 0x3f, 0x86, 0x46);

interface IMultiLanguage : public IUnknown {
    STDMETHOD(GetNumberOfCodePageInfo)(UINT* count) PURE;
    STDMETHOD(GetCodePageInfo)(UINT codePage, PMIMECPINFO info) PURE;
    STDMETHOD(GetFamilyCodePage)(UINT codePage, UINT* familyCodePage) PURE;
    STDMETHOD(EnumCodePages)(DWORD flags, IEnumCodePage** codePages) PURE;
    STDMETHOD(GetCharsetInfo)(BSTR charset, PMIMECSETINFO info) PURE;
    STDMETHOD(IsConvertible)(DWORD sourceEncoding, DWORD targetEncoding) PURE;
    STDMETHOD(ConvertString)
    (DWORD* mode, DWORD sourceEncoding, DWORD targetEncoding, BYTE* source, UINT* sourceSize, BYTE* target,
     UINT* targetSize) PURE;
    STDMETHOD(ConvertStringToUnicode)
    (DWORD* mode, DWORD encoding, CHAR* source, UINT* sourceSize, WCHAR* target, UINT* targetSize) PURE;
    STDMETHOD(ConvertStringFromUnicode)
    (DWORD* mode, DWORD encoding, WCHAR* source, UINT* sourceSize, CHAR* target, UINT* targetSize) PURE;
    STDMETHOD(ConvertStringReset)() PURE;
    // The RFC 1766 tag of a locale, as Windows forms it ("en-us"), in a string that the caller frees with
    // SysFreeString.
    STDMETHOD(GetRfc1766FromLcid)(LCID locale, BSTR* tag) PURE;
    STDMETHOD(GetLcidFromRfc1766)(LCID* locale, BSTR tag) PURE;
    STDMETHOD(EnumRfc1766)(IEnumRfc1766** tags) PURE;
    STDMETHOD(GetRfc1766Info)(LCID locale, PRFC1766INFO info) PURE;
    STDMETHOD(CreateConvertCharset)
    (UINT sourceCodePage, UINT targetCodePage, DWORD property, IMLangConvertCharset** converter) PURE;
};
