// SPDX-License-Identifier: LGPL-2.1-or-later
// DirectShow for the Linux target: the filter, pin, allocator, clock, seeking, graph, event and mapper
// interfaces in their documented method order (so their vtables have the documented layout), the records they
// pass, the media type, format and category GUIDs, the event codes and the VFW_ result codes. The platform
// library implements the filter mapper and the filter graph manager (platform/linux/dshow/FilterMapper.cpp,
// platform/linux/dshow/FilterGraph*.cpp); filters are built on baseclasses/.
#pragma once

#include "platform/linux/sdk/audio.h"
#include "platform/linux/sdk/combase.h"
#include "platform/linux/sdk/errors.h"
#include "platform/linux/sdk/types.h"

// Media times are signed counts of 100 ns units; REFTIME is seconds.
typedef LONGLONG REFERENCE_TIME;
// To turn seconds into REFERENCE_TIME units, multiply by 10,000,000: 1.5 s is 15,000,000. Going
// the other way through a double loses exactness once the count passes 2^53.
typedef double REFTIME;
// An integer as wide as a pointer, so a handle survives the cast in and out on a 64-bit target,
// where a DWORD would cut it.
typedef DWORD_PTR HEVENT;     // an event handle, as IReferenceClock::AdviseTime takes it
typedef DWORD_PTR HSEMAPHORE; // a semaphore handle, as IReferenceClock::AdvisePeriodic takes it

// Automation types: the part of oaidl that IMediaPosition, IMediaControl, IMediaEvent and IPropertyBag use.
typedef unsigned short VARTYPE;
typedef LONG DISPID;
typedef LONG SCODE;
typedef double DATE;
// Carries a FILTER_STATE value as a plain LONG, since automation methods take no C enum: a running
// graph reads as 2.
typedef LONG OAFilterState;
typedef LONG_PTR OAEVENT;
typedef LONG_PTR OAHWND;
// Automation's true has every bit set, so it is not equal to the BOOL value 1. Test a returned
// value against OAFALSE rather than against TRUE.
#define OATRUE (-1)
#define OAFALSE (0)

// Tags for VARIANT::vt. The last two are bits combined with one of the plain tags above them: an
// array of bytes is VT_ARRAY | VT_UI1, 0x2000 + 17 = 0x2011. Mask them off before comparing with a
// plain tag.
enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// These names are declared ahead because the signatures below pass pointers to them. ITypeInfo,
// IErrorLog, IBindCtx and IStream stay incomplete here, so code that includes just this header can
// hand such a pointer on but cannot call through it.
interface IDispatch;
interface ITypeInfo;
interface IErrorLog;
interface IBindCtx;
interface IStream;
struct tagSAFEARRAY;
typedef tagSAFEARRAY SAFEARRAY;

// The layout of VARIANT: a type tag, three reserved words, then one 8-byte union (16 bytes on 32-bit
// targets).
typedef struct tagVARIANT {
    // The one record of which union member is in use. Write it together with the value and check
    // it before reading: VT_I4 goes with lVal, VT_BSTR with bstrVal, and VT_EMPTY with none. A
    // VARIANT initialized with {} has vt 0 and so starts as VT_EMPTY.
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        // A 16-bit automation boolean, whose true is -1. Storing a BOOL's 1 here gives a value
        // that is neither automation true nor false to a strict reader.
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        PVOID byref;
    };
} VARIANT, VARIANTARG;

// Arguments lie in reverse order: for a call f(a, b, c) without named arguments, rgvarg[0] is c
// and rgvarg[2] is a. When there are named arguments they come first in rgvarg, with their ids at
// the same indexes in rgdispidNamedArgs; cArgs counts both kinds.
typedef struct tagDISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

// Filled in by IDispatch::Invoke when the called member raises an exception. The error is given in
// wCode or in scode, not both, and the three strings become the caller's to free with
// SysFreeString.
typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When set, the caller runs this on the same record to have the strings filled in before
    // reading them. The parameter uses the struct tag because the name EXCEPINFO does not exist
    // until the closing line.
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

#ifndef DISP_E_TYPEMISMATCH
// Guarded so that a definition already made, for instance by an included header, stands without a
// redefinition clash. The value splits into the failure bit, facility 2 and code 5.
#define DISP_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80020005)
#endif

// With IUnknown's three methods and the four here, an interface derived from IDispatch has its own
// first method in slot 7, counting from 0. Adding, removing or reordering a method here would
// shift the slots of IMediaPosition, IMediaControl, IMediaEvent and IMediaEventEx too.
interface IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** typeInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) PURE;
    STDMETHOD(Invoke)
    (DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argumentError) PURE;
};

// Monikers and property bags: what IFilterMapper2::EnumMatchingFilters hands out.
DEFINE_GUID(IID_IPersistStream, 0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IMoniker, 0x0000000F, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumMoniker, 0x00000102, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

// Declared before IMoniker because the two refer to each other: IMoniker::Enum returns an
// enumerator, and the enumerator returns monikers.
interface IEnumMoniker;

interface IPersistStream : public IPersist {
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* stream) PURE;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) PURE;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;
};

// Inherits three levels, so BindToObject sits in slot 8: three methods of IUnknown, GetClassID,
// then four of IPersistStream. For a filter's moniker, BindToObject asked for IBaseFilter creates
// the filter, while BindToStorage asked for IPropertyBag gives access to its registered properties
// without creating it.
interface IMoniker : public IPersistStream {
    STDMETHOD(BindToObject)(IBindCtx* context, IMoniker* left, REFIID riid, void** object) PURE;
    STDMETHOD(BindToStorage)(IBindCtx* context, IMoniker* left, REFIID riid, void** object) PURE;
    STDMETHOD(Reduce)(IBindCtx* context, DWORD howFar, IMoniker** left, IMoniker** reduced) PURE;
    STDMETHOD(ComposeWith)(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) PURE;
    STDMETHOD(Enum)(BOOL forward, IEnumMoniker** enumerator) PURE;
    STDMETHOD(IsEqual)(IMoniker* other) PURE;
    STDMETHOD(Hash)(DWORD* hash) PURE;
    STDMETHOD(IsRunning)(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) PURE;
    STDMETHOD(GetTimeOfLastChange)(IBindCtx* context, IMoniker* left, FILETIME* time) PURE;
    STDMETHOD(Inverse)(IMoniker** inverse) PURE;
    STDMETHOD(CommonPrefixWith)(IMoniker* other, IMoniker** prefix) PURE;
    STDMETHOD(RelativePathTo)(IMoniker* other, IMoniker** relativePath) PURE;
    STDMETHOD(GetDisplayName)(IBindCtx* context, IMoniker* left, LPOLESTR* displayName) PURE;
    STDMETHOD(ParseDisplayName)
    (IBindCtx* context, IMoniker* left, LPOLESTR displayName, ULONG* eaten, IMoniker** result) PURE;
    STDMETHOD(IsSystemMoniker)(DWORD* kind) PURE;
};

// The COM enumerator pattern that the other IEnum interfaces here repeat. Next returns S_OK when
// it delivered count items and S_FALSE when it ran out first, which is also a success code, so a
// loop must compare with S_OK. The caller releases each moniker received, and may pass a null
// fetched just when count is 1.
interface IEnumMoniker : public IUnknown {
    STDMETHOD(Next)(ULONG count, IMoniker** monikers, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMoniker** clone) PURE;
};

// For Read, value is both input and output: its vt on entry asks for a type, with VT_EMPTY
// accepting the type that is stored. An uninitialized VARIANT therefore makes a random request. A
// string that comes back in it belongs to the caller.
interface IPropertyBag : public IUnknown {
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* log) PURE;
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) PURE;
};

// Interface IDs.
DEFINE_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// Many of these ids differ in the first field alone, such as ...95 here and ...91 for IPin.
// IsEqualGUID compares all 16 bytes, so one wrong digit makes QueryInterface refuse an interface
// or, worse, match a neighbour's and return a pointer with another vtable.
DEFINE_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaSample2, 0x36B73884, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFilterMapper, 0x56A868A3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumRegFilters, 0x56A868A4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
DEFINE_GUID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DEFINE_GUID(IID_IFileSourceFilter, 0x56A868A6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);
DEFINE_GUID(IID_IAMFilterMiscFlags, 0x2DD74950, 0xA890, 0x11D1, 0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3,
            0x75);

// Class IDs of the platform's DirectShow objects and filter categories.
DEFINE_GUID(CLSID_SystemClock, 0xE436EBB1, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(CLSID_FilterMapper, 0xE436EBB2, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// The class to create; the interface wanted is named separately, so CoCreateInstance takes this id
// together with, say, IID_IGraphBuilder. IMediaControl and IMediaEvent are then reached by
// QueryInterface on the same object.
DEFINE_GUID(CLSID_FilterGraph, 0xE436EBB3, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(CLSID_AsyncReader, 0xE436EBB5, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(CLSID_WAVEParser, 0xD51BD5A1, 0x7548, 0x11CF, 0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A);
// An interface id that stands among class ids: it is for QueryInterface on an output pin, not for
// CoCreateInstance. The line for CLSID_AsyncReader above names the filter class.
DEFINE_GUID(IID_IAsyncReader, 0x56A868AA, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(CLSID_FilterMapper2, 0xCDA42200, 0xBD88, 0x11D0, 0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(CLSID_MemoryAllocator, 0x1E651CC0, 0xB199, 0x11D0, 0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C,
            0x45);
DEFINE_GUID(CLSID_FileWriter, 0x8596E5F0, 0x0DA5, 0x11D0, 0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
// Categories are groupings that filters are registered under, passed as the category argument of
// IFilterMapper2, and not classes to create as filters.
DEFINE_GUID(CLSID_LegacyAmFilterCategory, 0x083863F1, 0x70DE, 0x11D0, 0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11,
            0xCE, 0x86);
DEFINE_GUID(CLSID_AudioRendererCategory, 0xE0F158E1, 0xCB04, 0x11D0, 0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
            0x86);
// The platform's source of audio files on libavformat and libavcodec (FLAC, MP3, Ogg, M4A, AIFF, ...): a Linux
// class of its own, with no Windows counterpart; on Windows the system's source filters read these files.
DEFINE_GUID(CLSID_LibavAudioSource, 0x304FD737, 0xC781, 0x422C, 0x98, 0x76, 0xC4, 0x77, 0x9A, 0x34, 0x93, 0x7B);

// Media types, subtypes and format types. An audio subtype carries the format tag in its first field.
DEFINE_GUID(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(MEDIATYPE_Text, 0x73747874, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(MEDIATYPE_Stream, 0xE436EB83, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// A macro for the same constant as TIME_FORMAT_NONE and CLSID_NULL. The three compare equal, so
// the field that holds the value decides which of them is meant.
#define MEDIASUBTYPE_NULL GUID_NULL
// Same value as KSDATAFORMAT_SUBTYPE_PCM in audio.h, so a SubFormat can be compared with it
// directly. The subtype for another tag is built by replacing the first field:
// WAVE_FORMAT_WMAUDIO2, 0x0161, gives 0x00000161 followed by the same remaining fields.
DEFINE_GUID(MEDIASUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(MEDIASUBTYPE_IEEE_FLOAT, 0x00000003, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
            0x71);
// Names a container carried as a byte stream, and its later fields differ from those of the
// tag-based subtypes. Code that takes a format tag from the first field must first check that the
// rest matches, or it would read 0xE436EB8B as a tag.
DEFINE_GUID(MEDIASUBTYPE_WAVE, 0xE436EB8B, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(FORMAT_None, 0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
DEFINE_GUID(FORMAT_VideoInfo, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
// Says that pbFormat points to a WAVEFORMATEX. Check that cbFormat is at least 18 before the cast,
// and at least 18 + cbSize before reading what follows: for a WAVEFORMATEXTENSIBLE cbSize is 22,
// which makes the full 40 bytes.
DEFINE_GUID(FORMAT_WaveFormatEx, 0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);

// Time formats of IMediaSeeking.
#define TIME_FORMAT_NONE GUID_NULL
DEFINE_GUID(TIME_FORMAT_FRAME, 0x7B785570, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
DEFINE_GUID(TIME_FORMAT_BYTE, 0x7B785571, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
DEFINE_GUID(TIME_FORMAT_SAMPLE, 0x7B785572, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
DEFINE_GUID(TIME_FORMAT_FIELD, 0x7B785573, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
// The unit in which positions are given follows the format set by SetTimeFormat. One second is
// 10,000,000 in this format but 44,100 in TIME_FORMAT_SAMPLE for 44.1 kHz audio, so a position
// must be converted when the format changes.
DEFINE_GUID(TIME_FORMAT_MEDIA_TIME, 0x7B785574, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74,
            0xF6);

// Records.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// Owns what its pointers refer to: pbFormat is freed with CoTaskMemFree and pUnk, when not null,
// is released. Plain assignment copies the pointers alone, so freeing both copies would free one
// block twice. A real copy allocates its own format block of cbFormat bytes and calls AddRef on
// pUnk.
typedef struct _AMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize; // bytes per sample when bFixedSizeSamples is set
    // Tells how to read the block at pbFormat. Casting it needs three checks: this id, a cbFormat
    // large enough for the record, and a pointer that is not null.
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat; // bytes at pbFormat, a block from CoTaskMemAlloc
    BYTE* pbFormat;
} AM_MEDIA_TYPE;

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// A graph passes through paused on its way between stopped and running, so a filter sees Pause
// before Run even when the application asked just for Run.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// Needed ahead of their definitions for the pointers in PIN_INFO and FILTER_INFO.
interface IBaseFilter;
interface IFilterGraph;

typedef struct _PinInfo {
    IBaseFilter* pFilter; // holds a reference, which the caller releases
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef struct _FilterInfo {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph; // holds a reference when not null, which the caller releases
} FILTER_INFO;

// Used both as a request and as an answer. IMemAllocator::SetProperties may settle on other values
// than those asked for, so the caller reads the actual record and checks that it suffices. Four
// buffers of 4096 bytes with cbPrefix 0 and cbAlign 1 hold 16,384 bytes of data.
typedef struct _AllocatorProperties {
    LONG cBuffers;
    LONG cbBuffer; // bytes per buffer, not counting the prefix
    LONG cbAlign;  // a power of two
    LONG cbPrefix; // bytes reserved in front of every buffer
} ALLOCATOR_PROPERTIES;

// Flags of IMemAllocator::GetBuffer.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
// Makes GetBuffer return at once with VFW_E_TIMEOUT when no buffer is free, in place of waiting
// for one. These values are bits and can be combined.
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

// The sample properties of IMediaSample2.
typedef struct tagAM_SAMPLE2_PROPERTIES {
    // Lets a caller exchange a leading part of the record: the first four fields take 16 bytes, so
    // a size of 16 covers everything up to lActual and leaves the times and pointers alone. This
    // works by offset, so the field order must not change.
    DWORD cbData; // bytes of this record that the caller gave
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags; // AM_SAMPLE_* bits
    LONG lActual;        // bytes of valid data
    // Meaningful when dwSampleFlags has AM_SAMPLE_TIMEVALID; tStop also needs AM_SAMPLE_STOPVALID.
    // A sample with both times carries 0x10 | 0x100 = 0x110. Without the bits, the contents of
    // these fields are not times to act on.
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

enum tagAM_SAMPLE_PROPERTY_FLAGS {
    AM_SAMPLE_SPLICEPOINT = 0x1,
    AM_SAMPLE_PREROLL = 0x2,
    AM_SAMPLE_DATADISCONTINUITY = 0x4,
    AM_SAMPLE_TYPECHANGED = 0x8,
    AM_SAMPLE_TIMEVALID = 0x10,
    AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
    AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
    AM_SAMPLE_STOPVALID = 0x100,
    AM_SAMPLE_ENDOFSTREAM = 0x200,
    // This value and the next go into dwStreamId and are not flag bits, although they share the
    // enum. AM_STREAM_CONTROL has the same value as AM_SAMPLE_SPLICEPOINT, so mixing up the two
    // fields would not show as an odd number.
    AM_STREAM_MEDIA = 0,
    AM_STREAM_CONTROL = 1,
};

typedef enum tagQualityMessageType { Famine = 0, Flood = 1 } QualityMessageType;

// Sent upstream through IQualityControl::Notify so that a source can adapt its output. A
// Proportion of 1000 is the full rate and 500 half of it. Late is positive for data that came too
// late and negative for early data: 250,000 is 25 ms late.
typedef struct tagQuality {
    QualityMessageType Type;
    LONG Proportion; // in thousandths of the full rate
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
} Quality;

// Seeking capabilities and positioning flags.
typedef enum AM_SEEKING_SeekingCapabilities {
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
    AM_SEEKING_CanPlayBackwards = 0x40,
    AM_SEEKING_CanDoSegments = 0x80,
    AM_SEEKING_Source = 0x100,
} AM_SEEKING_SEEKING_CAPABILITIES;

typedef enum AM_SEEKING_SeekingFlags {
    AM_SEEKING_NoPositioning = 0x0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    // The low two bits are one number from 0 to 3, not two flags: this value also contains the
    // absolute bit. Extract it with AM_SEEKING_PositioningBitsMask before comparing; 0x5 & 0x3
    // gives 1, absolute, with 0x4 left as the key-frame flag. Incremental applies to the stop
    // position and counts from the current one: current 20,000,000 and stop 30,000,000 end at
    // 50,000,000.
    AM_SEEKING_IncrementalPositioning = 0x3,
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    // Asks SetPositions to write the resulting position back as a reference time, which is one
    // reason its position arguments are pointers and not plain values.
    AM_SEEKING_ReturnTime = 0x8,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20,
} AM_SEEKING_SEEKING_FLAGS;

// Filter registration records (IFilterMapper2).
#define MERIT_PREFERRED 0x800000
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
#define MERIT_DO_NOT_USE 0x200000
// Both compressor merits lie below MERIT_DO_NOT_USE, so a search for filters above that level
// skips them and they have to be added to a graph explicitly.
#define MERIT_SW_COMPRESSOR 0x100000
#define MERIT_HW_COMPRESSOR 0x100050

// Holds addresses and not copies, so the GUIDs must stay alive until the registration call
// returns. CLSID is a typedef of GUID, which lets the MEDIATYPE_ and MEDIASUBTYPE_ constants be
// used here.
typedef struct {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
} REGPINTYPES;

typedef struct {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero; // zero instances allowed
    BOOL bMany; // many instances allowed
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
} REGFILTERPINS;

typedef struct {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
} REGPINMEDIUM;

// The four BOOL fields of REGFILTERPINS as bits. An output pin that may have many instances is 0x8
// | 0x4 = 0xC, where the older record sets bOutput and bMany.
enum {
    REG_PINFLAG_B_ZERO = 0x1,
    REG_PINFLAG_B_RENDERER = 0x2,
    REG_PINFLAG_B_MANY = 0x4,
    REG_PINFLAG_B_OUTPUT = 0x8,
};

typedef struct {
    DWORD dwFlags; // REG_PINFLAG_* bits
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
} REGFILTERPINS2;

// Version 1 describes its pins with REGFILTERPINS, version 2 with REGFILTERPINS2.
typedef struct {
    DWORD dwVersion;
    DWORD dwMerit;
    // dwVersion selects the valid half. cPins and cPins2 share an offset, so the count reads the
    // same either way, but the arrays have elements of different layouts; walking rgPins for a
    // version 2 record would read pins from wrong offsets.
    union {
        struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
} REGFILTER2;

// One filter as IEnumRegFilters hands it out; the record and its name are one CoTaskMemAlloc block.
typedef struct {
    CLSID Clsid;
    // Points into the same block as the record. One CoTaskMemFree on the REGFILTER pointer
    // releases both; freeing Name by itself would hand the allocator an address inside a block.
    LPWSTR Name;
} REGFILTER;

// Interfaces.
interface IPin;
interface IEnumPins;
interface IEnumMediaTypes;
interface IEnumFilters;
interface IReferenceClock;
interface IMediaSample;
interface IMemAllocator;

// No interface here declares a virtual destructor: it would add vtable entries that the documented
// layout does not have. Objects end through Release. AdviseTime signals once, at baseTime +
// streamTime: a stream started at 50,000,000 with a stream time of 10,000,000 is signalled when
// the clock reads 60,000,000. Unadvise cancels by the cookie, which a periodic request needs to
// stop.
interface IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* time) PURE;
    STDMETHOD(AdviseTime)
    (REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event, DWORD_PTR* cookie) PURE;
    STDMETHOD(AdvisePeriodic)
    (REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE semaphore, DWORD_PTR* cookie) PURE;
    STDMETHOD(Unadvise)(DWORD_PTR cookie) PURE;
};

// Run's start is the clock time at which stream time is zero, so a sample stamped t is due at
// start + t. State changes may finish later than the call: Pause can return S_FALSE, and GetState
// then waits up to the given time, answering VFW_S_STATE_INTERMEDIATE if the change is still under
// way.
interface IMediaFilter : public IPersist {
    STDMETHOD(Stop)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Run)(REFERENCE_TIME start) PURE;
    STDMETHOD(GetState)(DWORD milliseconds, FILTER_STATE* state) PURE;
    STDMETHOD(SetSyncSource)(IReferenceClock* clock) PURE;
    STDMETHOD(GetSyncSource)(IReferenceClock** clock) PURE;
};

// By DirectShow's rules, JoinFilterGraph leaves the filter with a graph pointer on which it does
// not call AddRef. The graph holds references to its filters, so a counted pointer back would form
// a cycle and neither would be freed. A null graph tells the filter it has left.
interface IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** pins) PURE;
    STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) PURE;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
    STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
    STDMETHOD(QueryVendorInfo)(LPWSTR* vendorInfo) PURE;
};

// Connect is called on the output pin, which proposes types to the other pin through
// ReceiveConnection. EndOfStream, the flush pair and NewSegment travel downstream like the
// samples, so they are called on input pins. The type that ConnectionMediaType fills in has its
// own format block, which the caller frees.
interface IPin : public IUnknown {
    STDMETHOD(Connect)(IPin* receivePin, const AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(Disconnect)() PURE;
    STDMETHOD(ConnectedTo)(IPin** pin) PURE;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* direction) PURE;
    STDMETHOD(QueryId)(LPWSTR* id) PURE;
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** types) PURE;
    STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) PURE;
    STDMETHOD(EndOfStream)() PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
    STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) PURE;
};

// When the filter's pins change during enumeration, Next answers VFW_E_ENUM_OUT_OF_SYNC; the
// caller calls Reset and starts over, dropping what it gathered so far.
interface IEnumPins : public IUnknown {
    STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumPins** clone) PURE;
};

// Next hands out separately allocated records. The caller frees the format block and releases pUnk
// first, then frees the record with CoTaskMemFree; the other order would read the pointers from
// freed memory.
interface IEnumMediaTypes : public IUnknown {
    STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMediaTypes** clone) PURE;
};

interface IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** clone) PURE;
};

// The buffer from GetPointer stays with the sample and must not be freed or used after Release.
// GetSize is its capacity and GetActualDataLength the part that holds data. IsSyncPoint, IsPreroll
// and IsDiscontinuity answer S_OK for yes and S_FALSE for no, so compare with S_OK: SUCCEEDED is
// true for both.
interface IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** buffer) PURE;
    STDMETHOD_(LONG, GetSize)() PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* start, REFERENCE_TIME* stop) PURE;
    STDMETHOD(SetTime)(REFERENCE_TIME* start, REFERENCE_TIME* stop) PURE;
    STDMETHOD(IsSyncPoint)() PURE;
    STDMETHOD(SetSyncPoint)(BOOL syncPoint) PURE;
    STDMETHOD(IsPreroll)() PURE;
    STDMETHOD(SetPreroll)(BOOL preroll) PURE;
    STDMETHOD_(LONG, GetActualDataLength)() PURE;
    STDMETHOD(SetActualDataLength)(LONG length) PURE;
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** type) PURE;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(IsDiscontinuity)() PURE;
    STDMETHOD(SetDiscontinuity)(BOOL discontinuity) PURE;
    STDMETHOD(GetMediaTime)(LONGLONG* start, LONGLONG* stop) PURE;
    STDMETHOD(SetMediaTime)(LONGLONG* start, LONGLONG* stop) PURE;
};

// Adds its methods after those of IMediaSample, so it can be used wherever the base is expected.
// The byte pointers refer to an AM_SAMPLE2_PROPERTIES of which size bytes are exchanged.
interface IMediaSample2 : public IMediaSample {
    STDMETHOD(GetProperties)(DWORD size, BYTE* properties) PURE;
    STDMETHOD(SetProperties)(DWORD size, const BYTE* properties) PURE;
};

// The order of use is SetProperties, Commit, GetBuffer and finally Decommit; a size change while
// committed is refused. GetBuffer may wait until a sample comes back, and Decommit ends such waits
// with a failure, so a stopping filter decommits before it waits for its streaming thread.
// ReleaseBuffer is called by a sample whose last reference goes, not by filters.
interface IMemAllocator : public IUnknown {
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) PURE;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* properties) PURE;
    STDMETHOD(Commit)() PURE;
    STDMETHOD(Decommit)() PURE;
    STDMETHOD(GetBuffer)
    (IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) PURE;
    STDMETHOD(ReleaseBuffer)(IMediaSample* sample) PURE;
};

// The connected output pin calls these: it settles the allocator first and reports it with
// NotifyAllocator, then delivers with Receive. S_FALSE from Receive means that no more data is
// wanted, so a sender that just tests SUCCEEDED would keep going.
interface IMemInputPin : public IUnknown {
    STDMETHOD(GetAllocator)(IMemAllocator** allocator) PURE;
    STDMETHOD(NotifyAllocator)(IMemAllocator* allocator, BOOL readOnly) PURE;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* properties) PURE;
    STDMETHOD(Receive)(IMediaSample* sample) PURE;
    STDMETHOD(ReceiveMultiple)(IMediaSample** samples, LONG count, LONG* processed) PURE;
    STDMETHOD(ReceiveCanBlock)() PURE;
};

interface IQualityControl : public IUnknown {
    STDMETHOD(Notify)(IBaseFilter* self, Quality quality) PURE;
    STDMETHOD(SetSink)(IQualityControl* sink) PURE;
};

interface IMediaSeeking : public IUnknown {
    STDMETHOD(GetCapabilities)(DWORD* capabilities) PURE;
    STDMETHOD(CheckCapabilities)(DWORD* capabilities) PURE;
    STDMETHOD(IsFormatSupported)(const GUID* format) PURE;
    STDMETHOD(QueryPreferredFormat)(GUID* format) PURE;
    STDMETHOD(GetTimeFormat)(GUID* format) PURE;
    STDMETHOD(IsUsingTimeFormat)(const GUID* format) PURE;
    STDMETHOD(SetTimeFormat)(const GUID* format) PURE;
    STDMETHOD(GetDuration)(LONGLONG* duration) PURE;
    STDMETHOD(GetStopPosition)(LONGLONG* stop) PURE;
    STDMETHOD(GetCurrentPosition)(LONGLONG* current) PURE;
    STDMETHOD(ConvertTimeFormat)
    (LONGLONG* target, const GUID* targetFormat, LONGLONG source, const GUID* sourceFormat) PURE;
    STDMETHOD(SetPositions)(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) PURE;
    STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) PURE;
    STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) PURE;
    STDMETHOD(SetRate)(double rate) PURE;
    STDMETHOD(GetRate)(double* rate) PURE;
    STDMETHOD(GetPreroll)(LONGLONG* preroll) PURE;
};

// The same kind of control as IMediaSeeking, but in seconds as doubles: 2.5 here is 25,000,000
// there. The CanSeek methods write OATRUE or OAFALSE, not TRUE.
interface IMediaPosition : public IDispatch {
    STDMETHOD(get_Duration)(REFTIME* length) PURE;
    STDMETHOD(put_CurrentPosition)(REFTIME time) PURE;
    STDMETHOD(get_CurrentPosition)(REFTIME* time) PURE;
    STDMETHOD(get_StopTime)(REFTIME* time) PURE;
    STDMETHOD(put_StopTime)(REFTIME time) PURE;
    STDMETHOD(get_PrerollTime)(REFTIME* time) PURE;
    STDMETHOD(put_PrerollTime)(REFTIME time) PURE;
    STDMETHOD(put_Rate)(double rate) PURE;
    STDMETHOD(get_Rate)(double* rate) PURE;
    STDMETHOD(CanSeekForward)(LONG* canSeek) PURE;
    STDMETHOD(CanSeekBackward)(LONG* canSeek) PURE;
};

// ConnectDirect joins the two pins with nothing in between, while IGraphBuilder::Connect may
// insert other filters. AddFilter can succeed with VFW_S_DUPLICATE_NAME, in which case the filter
// is in the graph under a changed name.
interface IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** filters) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) PURE;
    STDMETHOD(ConnectDirect)(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(Reconnect)(IPin* pin) PURE;
    STDMETHOD(Disconnect)(IPin* pin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;
};

// Success needs a closer look: Render and RenderFile may return VFW_S_PARTIAL_RENDER, which passes
// SUCCEEDED although some streams are not rendered.
interface IGraphBuilder : public IFilterGraph {
    STDMETHOD(Connect)(IPin* output, IPin* input) PURE;
    STDMETHOD(Render)(IPin* output) PURE;
    STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) PURE;
    STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;
};

// File names are BSTRs, whose length is stored in front of the text. Pass strings from
// SysAllocString; a plain wide literal has no such length.
interface IMediaControl : public IDispatch {
    STDMETHOD(Run)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Stop)() PURE;
    STDMETHOD(GetState)(LONG milliseconds, OAFilterState* state) PURE;
    STDMETHOD(RenderFile)(BSTR file) PURE;
    STDMETHOD(AddSourceFilter)(BSTR file, IDispatch** filter) PURE;
    STDMETHOD(get_FilterCollection)(IDispatch** collection) PURE;
    STDMETHOD(get_RegFilterCollection)(IDispatch** collection) PURE;
    STDMETHOD(StopWhenReady)() PURE;
};

// Parameters of an event may be strings or counted interfaces, depending on its code. Follow each
// successful GetEvent with FreeEventParams for the same three values, or they leak. The handle
// from GetEventHandle belongs to the graph and is not closed by the caller.
interface IMediaEvent : public IDispatch {
    STDMETHOD(GetEventHandle)(OAEVENT* event) PURE;
    STDMETHOD(GetEvent)(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) PURE;
    STDMETHOD(WaitForCompletion)(LONG milliseconds, LONG* code) PURE;
    STDMETHOD(CancelDefaultHandling)(LONG code) PURE;
    STDMETHOD(RestoreDefaultHandling)(LONG code) PURE;
    STDMETHOD(FreeEventParams)(LONG code, LONG_PTR param1, LONG_PTR param2) PURE;
};

// One window message can stand for several queued events, so its handler calls GetEvent with a
// zero timeout until it fails. The notify flag is negative: 0 leaves notification on.
interface IMediaEventEx : public IMediaEvent {
    STDMETHOD(SetNotifyWindow)(OAHWND window, LONG message, LONG_PTR instanceData) PURE;
    STDMETHOD(SetNotifyFlags)(LONG noNotifyFlags) PURE;
    STDMETHOD(GetNotifyFlags)(LONG* noNotifyFlags) PURE;
};

interface IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(LONG code, LONG_PTR param1, LONG_PTR param2) PURE;
};

interface IEnumRegFilters : public IUnknown {
    STDMETHOD(Next)(ULONG count, REGFILTER** filters, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumRegFilters** clone) PURE;
};

// Registration goes from the outside in: the filter, then its pins, then the types of a pin, which
// is found by filter id and pin name. The ids are passed by value here, unlike the REFCLSID
// arguments in IFilterMapper2.
interface IFilterMapper : public IUnknown {
    STDMETHOD(RegisterFilter)(CLSID filter, LPCWSTR name, DWORD merit) PURE;
    STDMETHOD(RegisterFilterInstance)(CLSID filter, LPCWSTR name, CLSID* instance) PURE;
    STDMETHOD(RegisterPin)
    (CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many, CLSID connectsToFilter,
     LPCWSTR connectsToPin) PURE;
    STDMETHOD(RegisterPinType)(CLSID filter, LPCWSTR pinName, CLSID majorType, CLSID subType) PURE;
    STDMETHOD(UnregisterFilter)(CLSID filter) PURE;
    STDMETHOD(UnregisterFilterInstance)(CLSID instance) PURE;
    STDMETHOD(UnregisterPin)(CLSID filter, LPCWSTR name) PURE;
    STDMETHOD(EnumMatchingFilters)
    (IEnumRegFilters** filters, DWORD merit, BOOL inputNeeded, CLSID inputMajorType, CLSID inputSubType,
     BOOL render, BOOL outputNeeded, CLSID outputMajorType, CLSID outputSubType) PURE;
};

// Not derived from IFilterMapper: the methods with equal names take other arguments and sit in
// other slots, so a pointer to one cannot be cast to the other. The type arrays hold pairs of
// major type and subtype, and the counts are of pairs: inputTypeCount 2 means four GUIDs at
// inputTypes.
interface IFilterMapper2 : public IUnknown {
    STDMETHOD(CreateCategory)(REFCLSID category, DWORD categoryMerit, LPCWSTR description) PURE;
    STDMETHOD(UnregisterFilter)(const CLSID* category, LPCOLESTR instance, REFCLSID filter) PURE;
    STDMETHOD(RegisterFilter)
    (REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category, LPCOLESTR instance,
     const REGFILTER2* data) PURE;
    STDMETHOD(EnumMatchingFilters)
    (IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit, BOOL inputNeeded,
     DWORD inputTypeCount, const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
     const CLSID* inputPinCategory, BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
     const GUID* outputTypes, const REGPINMEDIUM* outputMedium, const CLSID* outputPinCategory) PURE;
};

interface IFileSinkFilter : public IUnknown {
    STDMETHOD(SetFileName)(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(GetCurFile)(LPOLESTR* fileName, AM_MEDIA_TYPE* type) PURE;
};

// The string from GetCurFile is freed with CoTaskMemFree, and so is the format block in the type
// it fills in. IFileSinkFilter's method of that name follows the same rule.
interface IFileSourceFilter : public IUnknown {
    STDMETHOD(Load)(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) PURE;
    STDMETHOD(GetCurFile)(LPOLESTR* fileName, AM_MEDIA_TYPE* type) PURE;
};

// Pull-mode reading of a stream, as the File Source (Async) offers it on its output pin. Positions and
// lengths in bytes.
interface IAsyncReader : public IUnknown {
    STDMETHOD(RequestAllocator)(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                IMemAllocator** actual) PURE;
    STDMETHOD(Request)(IMediaSample* sample, DWORD_PTR user) PURE;
    STDMETHOD(WaitForNext)(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user) PURE;
    STDMETHOD(SyncReadAligned)(IMediaSample* sample) PURE;
    STDMETHOD(SyncRead)(LONGLONG position, LONG length, BYTE* buffer) PURE;
    STDMETHOD(Length)(LONGLONG* total, LONGLONG* available) PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
};

interface IAMovieSetup : public IUnknown {
    STDMETHOD(Register)() PURE;
    STDMETHOD(Unregister)() PURE;
};

enum _AM_FILTER_MISC_FLAGS {
    AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1,
    AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2,
};

// Returns the flag bits themselves and not an HRESULT, so SUCCEEDED has no meaning on it; 0 says
// neither renderer nor source.
interface IAMFilterMiscFlags : public IUnknown {
    STDMETHOD_(ULONG, GetMiscFlags)() PURE;
};

// Event codes of IMediaEventSink::Notify and IMediaEvent::GetEvent.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
// With EC_COMPLETE and EC_USERABORT, one of the three codes that end a wait in WaitForCompletion,
// so getting a code back does not by itself mean that playback reached the end.
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_PALETTE_CHANGED 0x09
#define EC_VIDEO_SIZE_CHANGED 0x0A
#define EC_QUALITY_CHANGE 0x0B
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
#define EC_OPENING_FILE 0x10
#define EC_BUFFERING_DATA 0x11
#define EC_FULLSCREEN_LOST 0x12
#define EC_ACTIVATE 0x13
#define EC_NEED_RESTART 0x14
#define EC_WINDOW_DESTROYED 0x15
#define EC_DISPLAY_CHANGED 0x16
#define EC_STARVATION 0x17
#define EC_OLE_EVENT 0x18
#define EC_NOTIFY_WINDOW 0x19
#define EC_STREAM_CONTROL_STOPPED 0x1A
#define EC_STREAM_CONTROL_STARTED 0x1B
#define EC_END_OF_SEGMENT 0x1C
#define EC_SEGMENT_STARTED 0x1D
#define EC_LENGTH_CHANGED 0x1E
#define EC_DEVICE_LOST 0x1F
#define EC_ERRORABORTEX 0x45
#define EC_CLOCK_UNSET 0x51
// Codes from here upwards are for applications; the system's own lie below.
#define EC_USER 0x8000

// Result codes.
#define VFW_S_NO_MORE_ITEMS _HRESULT_TYPEDEF_(0x00040103)
#define VFW_E_INVALIDMEDIATYPE _HRESULT_TYPEDEF_(0x80040200)
#define VFW_E_INVALIDSUBTYPE _HRESULT_TYPEDEF_(0x80040201)
#define VFW_E_NEED_OWNER _HRESULT_TYPEDEF_(0x80040202)
#define VFW_E_ENUM_OUT_OF_SYNC _HRESULT_TYPEDEF_(0x80040203)
#define VFW_E_ALREADY_CONNECTED _HRESULT_TYPEDEF_(0x80040204)
#define VFW_E_FILTER_ACTIVE _HRESULT_TYPEDEF_(0x80040205)
#define VFW_E_NO_TYPES _HRESULT_TYPEDEF_(0x80040206)
#define VFW_E_NO_ACCEPTABLE_TYPES _HRESULT_TYPEDEF_(0x80040207)
#define VFW_E_INVALID_DIRECTION _HRESULT_TYPEDEF_(0x80040208)
#define VFW_E_NOT_CONNECTED _HRESULT_TYPEDEF_(0x80040209)
#define VFW_E_NO_ALLOCATOR _HRESULT_TYPEDEF_(0x8004020A)
#define VFW_E_RUNTIME_ERROR _HRESULT_TYPEDEF_(0x8004020B)
#define VFW_E_BUFFER_NOTSET _HRESULT_TYPEDEF_(0x8004020C)
#define VFW_E_BUFFER_OVERFLOW _HRESULT_TYPEDEF_(0x8004020D)
#define VFW_E_BADALIGN _HRESULT_TYPEDEF_(0x8004020E)
#define VFW_E_ALREADY_COMMITTED _HRESULT_TYPEDEF_(0x8004020F)
#define VFW_E_BUFFERS_OUTSTANDING _HRESULT_TYPEDEF_(0x80040210)
#define VFW_E_NOT_COMMITTED _HRESULT_TYPEDEF_(0x80040211)
#define VFW_E_SIZENOTSET _HRESULT_TYPEDEF_(0x80040212)
#define VFW_E_NO_CLOCK _HRESULT_TYPEDEF_(0x80040213)
#define VFW_E_NO_SINK _HRESULT_TYPEDEF_(0x80040214)
#define VFW_E_NO_INTERFACE _HRESULT_TYPEDEF_(0x80040215)
#define VFW_E_NOT_FOUND _HRESULT_TYPEDEF_(0x80040216)
#define VFW_E_CANNOT_CONNECT _HRESULT_TYPEDEF_(0x80040217)
#define VFW_E_CANNOT_RENDER _HRESULT_TYPEDEF_(0x80040218)
#define VFW_E_CHANGING_FORMAT _HRESULT_TYPEDEF_(0x80040219)
#define VFW_E_STATE_CHANGED _HRESULT_TYPEDEF_(0x80040223)
#define VFW_E_NOT_STOPPED _HRESULT_TYPEDEF_(0x80040224)
#define VFW_E_NOT_PAUSED _HRESULT_TYPEDEF_(0x80040225)
#define VFW_E_NOT_RUNNING _HRESULT_TYPEDEF_(0x80040226)
#define VFW_E_WRONG_STATE _HRESULT_TYPEDEF_(0x80040227)
#define VFW_E_START_TIME_AFTER_END _HRESULT_TYPEDEF_(0x80040228)
#define VFW_E_INVALID_RECT _HRESULT_TYPEDEF_(0x80040229)
#define VFW_E_TYPE_NOT_ACCEPTED _HRESULT_TYPEDEF_(0x8004022A)
#define VFW_E_SAMPLE_REJECTED _HRESULT_TYPEDEF_(0x8004022B)
#define VFW_E_SAMPLE_REJECTED_EOS _HRESULT_TYPEDEF_(0x8004022C)
#define VFW_E_DUPLICATE_NAME _HRESULT_TYPEDEF_(0x8004022D)
// Differs from the line above in the top bit alone, the failure bit: 0x8004022D is an error and
// 0x0004022D a success with a remark. The same holds for the other VFW_S_ codes, which pass
// SUCCEEDED and need an explicit comparison.
#define VFW_S_DUPLICATE_NAME _HRESULT_TYPEDEF_(0x0004022D)
#define VFW_E_TIMEOUT _HRESULT_TYPEDEF_(0x8004022E)
#define VFW_E_INVALID_FILE_FORMAT _HRESULT_TYPEDEF_(0x8004022F)
#define VFW_E_ENUM_OUT_OF_RANGE _HRESULT_TYPEDEF_(0x80040230)
#define VFW_E_CIRCULAR_GRAPH _HRESULT_TYPEDEF_(0x80040231)
#define VFW_E_NOT_ALLOWED_TO_SAVE _HRESULT_TYPEDEF_(0x80040232)
#define VFW_E_TIME_ALREADY_PASSED _HRESULT_TYPEDEF_(0x80040233)
#define VFW_E_ALREADY_CANCELLED _HRESULT_TYPEDEF_(0x80040234)
#define VFW_E_CORRUPT_GRAPH_FILE _HRESULT_TYPEDEF_(0x80040235)
#define VFW_E_ADVISE_ALREADY_SET _HRESULT_TYPEDEF_(0x80040236)
#define VFW_S_STATE_INTERMEDIATE _HRESULT_TYPEDEF_(0x00040237)
#define VFW_E_NO_ADVISE_SET _HRESULT_TYPEDEF_(0x80040239)
#define VFW_E_UNKNOWN_FILE_TYPE _HRESULT_TYPEDEF_(0x80040240)
#define VFW_E_CANNOT_LOAD_SOURCE_FILTER _HRESULT_TYPEDEF_(0x80040241)
#define VFW_S_PARTIAL_RENDER _HRESULT_TYPEDEF_(0x00040242)
#define VFW_E_FILE_TOO_SHORT _HRESULT_TYPEDEF_(0x80040243)
#define VFW_E_INVALID_FILE_VERSION _HRESULT_TYPEDEF_(0x80040244)
#define VFW_S_SOME_DATA_IGNORED _HRESULT_TYPEDEF_(0x00040245)
#define VFW_S_CONNECTIONS_DEFERRED _HRESULT_TYPEDEF_(0x00040246)
#define VFW_E_INVALID_CLSID _HRESULT_TYPEDEF_(0x80040247)
// A different code from VFW_E_INVALIDMEDIATYPE, 0x80040200, in spite of the near-equal name. A
// check for one does not catch the other.
#define VFW_E_INVALID_MEDIA_TYPE _HRESULT_TYPEDEF_(0x80040248)
#define VFW_E_SAMPLE_TIME_NOT_SET _HRESULT_TYPEDEF_(0x80040249)
#define VFW_S_RESOURCE_NOT_NEEDED _HRESULT_TYPEDEF_(0x00040250)
#define VFW_E_MEDIA_TIME_NOT_SET _HRESULT_TYPEDEF_(0x80040251)
#define VFW_E_NO_TIME_FORMAT_SET _HRESULT_TYPEDEF_(0x80040252)
#define VFW_S_MEDIA_TYPE_IGNORED _HRESULT_TYPEDEF_(0x00040254)
#define VFW_E_NOT_IN_GRAPH _HRESULT_TYPEDEF_(0x8004025F)
#define VFW_S_ESTIMATED _HRESULT_TYPEDEF_(0x00040260)
#define VFW_E_NO_TIME_FORMAT _HRESULT_TYPEDEF_(0x80040261)
#define VFW_E_READ_ONLY _HRESULT_TYPEDEF_(0x80040262)
#define VFW_E_BUFFER_UNDERFLOW _HRESULT_TYPEDEF_(0x80040264)
#define VFW_E_UNSUPPORTED_STREAM _HRESULT_TYPEDEF_(0x80040265)
#define VFW_E_NO_TRANSPORT _HRESULT_TYPEDEF_(0x80040266)
#define VFW_S_STREAM_OFF _HRESULT_TYPEDEF_(0x00040267)
// A success that IMediaFilter::GetState gives for a paused filter that has no data to deliver, as
// with live sources; a caller waiting for the first sample would otherwise wait for nothing.
#define VFW_S_CANT_CUE _HRESULT_TYPEDEF_(0x00040268)
#define VFW_S_NO_STOP_TIME _HRESULT_TYPEDEF_(0x00040270)
