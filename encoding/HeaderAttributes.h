// SPDX-License-Identifier: LGPL-2.1-or-later
// The descriptive attributes of the files the filter writes (title, author, album, a picture, ...): what an
// application sets through the filter's IWMHeaderInfo on stream 0, kept from one run to the next and given
// to each run's writer before it begins writing. The DRM attributes are not among them: the encoder settings
// mark a file for DRM.
//
// No lock of its own: the owner calls it under its encoding lock. Values are copies; a WM/Picture keeps its
// own copy of the parts that its WM_PICTURE points at. Values beyond 64 KB (a cover of a few MB) come through
// IWMHeaderInfo3 and go to the writer the same way.
#pragma once

#include <string>
#include <vector>

#include "platform/WmPictureRecord.h"
#include "platform/wmsdk.h"

class HeaderAttributes {
public:
    // Attribute names are limited to 1024 characters, as the runtime documents.
    static const size_t kMaxNameLength = 1024;

    // Sets the attribute, replacing one of the same name in its place; attributes keep the order in which
    // they were first set. Values: a string is UTF-16 with its terminator, its length in bytes; a DWORD or
    // BOOL 4 bytes, a QWORD 8, a WORD 2; binary bytes of any length. WM/Picture is binary, a picture with a
    // MIME type and data in one of two forms: the picture record as the file holds it (type, data length,
    // MIME type, description, data), or a WM_PICTURE of sizeof(WM_PICTURE) whose parts, with the structure,
    // take at most 65535 bytes (the largest value the interface reads back). E_INVALIDARG for anything else,
    // a GUID included (a file's descriptions cannot hold one), and for a 65536th attribute;
    // NS_E_ATTRIBUTE_NOT_ALLOWED for a DRM attribute, NS_E_ATTRIBUTE_READ_ONLY for one the writer computes
    // (platform/ComputedAttributes.h).
    HRESULT Set(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, WORD length);
    // IWMHeaderInfo3's form of Set: a 32-bit length, so a value (a picture's parts with their structure
    // included) may take up to kMaxLargeAttributeBytes; the language must be 0, as the file lists no
    // languages for its attributes (E_INVALIDARG otherwise). *index, when given, is where the attribute is.
    HRESULT Add(LPCWSTR name, WORD languageIndex, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length,
                WORD* index);
    // A new value for the attribute at `index`, by Add's rules, under its own name. E_INVALIDARG for an
    // index past the end.
    HRESULT Modify(WORD index, WORD languageIndex, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length);
    // Removes the attribute at `index`; those after it move up. E_INVALIDARG for an index past the end.
    HRESULT Delete(WORD index);

    WORD Count() const { return static_cast<WORD>(attributes.size()); }
    bool Empty() const { return attributes.empty(); }

    // The runtime's read-back rule: *nameLength in characters with the terminator, *length in bytes; a null
    // buffer only stores what is needed, a buffer that is too small stores it and fails with
    // ASF_E_BUFFERTOOSMALL. A WM/Picture reads back in the form it was set: a record as it was, a WM_PICTURE
    // followed by the parts it points at. A value longer than a WORD counts is read only by GetByIndexEx:
    // these answer NS_E_INVALID_REQUEST for it, with *length untouched.
    // E_INVALIDARG for an index past the end.
    HRESULT GetByIndex(WORD index, WCHAR* name, WORD* nameLength, WMT_ATTR_DATATYPE* type, BYTE* value,
                       WORD* length) const;
    // As GetByIndex; ASF_E_NOTFOUND when no attribute has that name.
    HRESULT GetByName(LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) const;
    // As GetByIndex with a 32-bit length, and the language index (always 0) when it is asked for.
    HRESULT GetByIndexEx(WORD index, WCHAR* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                         WORD* languageIndex, BYTE* value, DWORD* length) const;
    // The indices of the attributes of `name` (every attribute for null) in the language asked (every one
    // for null): *count is the room of `indices` on the way in and the number found on the way out; a null
    // `indices` only counts, too little room stores the count and fails with ASF_E_BUFFERTOOSMALL.
    HRESULT Indices(LPCWSTR name, const WORD* languageIndex, WORD* indices, WORD* count) const;

    // Sets every attribute on stream 0 of a writer's header, in order: with IWMHeaderInfo::SetAttribute, or,
    // for a value longer than a WORD counts, with IWMHeaderInfo3::AddAttribute (E_NOINTERFACE from a writer
    // without it). The first failure stops and is returned.
    HRESULT GiveTo(IWMHeaderInfo* header) const;

private:
    typedef std::basic_string<WCHAR> Text;

    typedef wmpicture::Parts Picture;

    struct Attribute {
        Text name;
        WMT_ATTR_DATATYPE type;
        std::vector<BYTE> value; // as it was set; none for a picture set as a WM_PICTURE
        bool isPicture;
        Picture picture; // a picture's parts, in either form
    };

    static HRESULT Make(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, size_t largest,
                        Attribute* made);
    // Bytes the read-back of the value takes.
    static size_t ValueBytes(const Attribute& attribute);
    static HRESULT CopyValueOut(const Attribute& attribute, WMT_ATTR_DATATYPE* type, BYTE* value,
                                DWORD* length);
    HRESULT Store(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length, size_t largest,
                  WORD* index);

    std::vector<Attribute> attributes;
};
