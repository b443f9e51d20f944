// SPDX-License-Identifier: LGPL-2.1-or-later
// The Windows Media Format runtime's interfaces: the SDK's headers on Windows, our declarations on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <wmsdk.h>

// mingw-w64's wmsdkidl.h stops short of these; declared here from the runtime's documentation so both targets
// see the same names.
EXTERN_C const GUID DECLSPEC_SELECTANY WMFORMAT_WaveFormatEx = {
    0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
EXTERN_C const IID DECLSPEC_SELECTANY IID_IWMStreamConfig2 = {
    0x7688d8cb, 0xfc0d, 0x43bd, {0x94, 0x59, 0x5a, 0x8d, 0xec, 0x20, 0x0c, 0xfa}};
EXTERN_C const IID DECLSPEC_SELECTANY IID_IWMStreamConfig3 = {
    0xcb164104, 0x3aa9, 0x45a7, {0x9a, 0xc9, 0x4d, 0xae, 0xe1, 0x31, 0xd6, 0xe1}};

#ifndef __IWMStreamConfig2_INTERFACE_DEFINED__
#define __IWMStreamConfig2_INTERFACE_DEFINED__
typedef enum WMT_TRANSPORT_TYPE {
    WMT_Transport_Type_Unreliable = 0,
    WMT_Transport_Type_Reliable = 1
} WMT_TRANSPORT_TYPE;

struct IWMStreamConfig2 : public IWMStreamConfig {
    virtual HRESULT STDMETHODCALLTYPE GetTransportType(WMT_TRANSPORT_TYPE* transportType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransportType(WMT_TRANSPORT_TYPE transportType) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddDataUnitExtension(GUID extensionSystemId, WORD extensionDataSize,
                                                           BYTE* extensionSystemInfo,
                                                           DWORD extensionSystemInfoSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataUnitExtensionCount(WORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataUnitExtension(WORD extensionNumber, GUID* extensionSystemId,
                                                           WORD* extensionDataSize, BYTE* extensionSystemInfo,
                                                           DWORD* extensionSystemInfoSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllDataUnitExtensions() = 0;
};
#endif

#ifndef __IWMStreamConfig3_INTERFACE_DEFINED__
#define __IWMStreamConfig3_INTERFACE_DEFINED__
struct IWMStreamConfig3 : public IWMStreamConfig2 {
    virtual HRESULT STDMETHODCALLTYPE GetLanguage(WCHAR* language, WORD* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLanguage(LPWSTR language) = 0;
};
#endif

// The runtime's result codes, the version 8 audio subtype and the DRM attribute names, which wmsdkidl.h
// leaves out as well.
#include <nserror.h>
EXTERN_C const GUID DECLSPEC_SELECTANY WMMEDIASUBTYPE_WMAudioV8 = {
    0x00000161, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
static const WCHAR g_wszWMUse_DRM[] = L"Use_DRM";
static const WCHAR g_wszWMDRM_Flags[] = L"DRM_Flags";
static const WCHAR g_wszWMDRM_Level[] = L"DRM_Level";

// The descriptive attributes and the picture record, and the ASF facility's codes, which it lacks too.
static const WCHAR g_wszWMTitle[] = L"Title";
static const WCHAR g_wszWMAuthor[] = L"Author";
static const WCHAR g_wszWMCopyright[] = L"Copyright";
static const WCHAR g_wszWMDescription[] = L"Description";
static const WCHAR g_wszWMRating[] = L"Rating";
static const WCHAR g_wszWMAlbumTitle[] = L"WM/AlbumTitle";
static const WCHAR g_wszWMAlbumArtist[] = L"WM/AlbumArtist";
static const WCHAR g_wszWMYear[] = L"WM/Year";
static const WCHAR g_wszWMGenre[] = L"WM/Genre";
static const WCHAR g_wszWMTrackNumber[] = L"WM/TrackNumber";
static const WCHAR g_wszWMComposer[] = L"WM/Composer";
static const WCHAR g_wszWMConductor[] = L"WM/Conductor";
static const WCHAR g_wszWMPartOfSet[] = L"WM/PartOfSet";
static const WCHAR g_wszWMLyrics[] = L"WM/Lyrics";
static const WCHAR g_wszWMPicture[] = L"WM/Picture";

typedef struct _WMPicture {
    LPWSTR pwszMIMEType;
    BYTE bPictureType;
    LPWSTR pwszDescription;
    DWORD dwDataLen;
    BYTE* pbData;
} WM_PICTURE;

#ifndef ASF_E_BUFFERTOOSMALL
#define ASF_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0xC00D07D2)
#endif
#ifndef ASF_E_NOTFOUND
#define ASF_E_NOTFOUND _HRESULT_TYPEDEF_(0xC00D07F0)
#endif

#else
#include "platform/linux/sdk/wmsdk.h"
#endif
