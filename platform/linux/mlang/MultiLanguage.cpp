// SPDX-License-Identifier: LGPL-2.1-or-later
// The multi-language object: the RFC 1766 language tags of locale identifiers, from a table of the common
// locales. Tags are lower case, as Windows gives them: language and country ("en-us") for a locale of a
// country, the language alone ("en") for a language's neutral identifier. The code-page and conversion
// methods of the interface are not provided.
#include "mlang/MultiLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "com/BuiltinClassFactory.h"
#include "platform/ComObject.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/sdk/mlang.h"

namespace platform {
namespace {

struct LanguageTag {
    LANGID language;
    const char* tag;
};

const LanguageTag kLanguageTags[] = {
    {0x0004, "zh"},    {0x0007, "de"},    {0x0009, "en"},    {0x000A, "es"},    {0x000C, "fr"},
    {0x0010, "it"},    {0x0011, "ja"},    {0x0013, "nl"},    {0x0016, "pt"},    {0x0019, "ru"},
    {0x001D, "sv"},    {0x0401, "ar-sa"}, {0x0402, "bg-bg"}, {0x0403, "ca-es"}, {0x0404, "zh-tw"},
    {0x0405, "cs-cz"}, {0x0406, "da-dk"}, {0x0407, "de-de"}, {0x0408, "el-gr"}, {0x0409, "en-us"},
    {0x040A, "es-es"}, {0x040B, "fi-fi"}, {0x040C, "fr-fr"}, {0x040D, "he-il"}, {0x040E, "hu-hu"},
    {0x040F, "is-is"}, {0x0410, "it-it"}, {0x0411, "ja-jp"}, {0x0412, "ko-kr"}, {0x0413, "nl-nl"},
    {0x0414, "nb-no"}, {0x0415, "pl-pl"}, {0x0416, "pt-br"}, {0x0418, "ro-ro"}, {0x0419, "ru-ru"},
    {0x041A, "hr-hr"}, {0x041B, "sk-sk"}, {0x041D, "sv-se"}, {0x041E, "th-th"}, {0x041F, "tr-tr"},
    {0x0421, "id-id"}, {0x0422, "uk-ua"}, {0x0424, "sl-si"}, {0x0425, "et-ee"}, {0x0426, "lv-lv"},
    {0x0427, "lt-lt"}, {0x042A, "vi-vn"}, {0x0439, "hi-in"}, {0x0804, "zh-cn"}, {0x0807, "de-ch"},
    {0x0809, "en-gb"}, {0x080A, "es-mx"}, {0x080C, "fr-be"}, {0x0810, "it-ch"}, {0x0813, "nl-be"},
    {0x0816, "pt-pt"}, {0x081D, "sv-fi"}, {0x0C01, "ar-eg"}, {0x0C04, "zh-hk"}, {0x0C07, "de-at"},
    {0x0C09, "en-au"}, {0x0C0A, "es-es"}, {0x0C0C, "fr-ca"}, {0x1004, "zh-sg"}, {0x1009, "en-ca"},
    {0x100C, "fr-ch"}, {0x1409, "en-nz"}, {0x1809, "en-ie"}, {0x1C09, "en-za"}, {0x2C0A, "es-ar"},
};

// The identifiers that stand for the default locales.
const LCID kUserDefault = 0x0400;
const LCID kSystemDefault = 0x0800;

const LanguageTag* FindLanguage(LCID locale) {
    if (locale == kUserDefault) {
        locale = GetUserDefaultLCID();
    } else if (locale == kSystemDefault) {
        locale = GetSystemDefaultLCID();
    }
    // The sort order in the high bits does not change the language.
    const LANGID language = static_cast<LANGID>(locale & 0xFFFF);
    for (const LanguageTag& entry : kLanguageTags) {
        if (entry.language == language) {
            return &entry;
        }
    }
    return nullptr;
}

bool SameTag(const char* tag, BSTR text) {
    const UINT length = SysStringLen(text);
    for (UINT i = 0; i < length; ++i) {
        if (!tag[i] || text[i] > 0x7F || std::tolower(static_cast<int>(text[i])) != tag[i]) {
            return false;
        }
    }
    return tag[length] == '\0';
}

class MultiLanguage final : public SingleInterfaceObject<IMultiLanguage> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        return QueryOwn(iid, IID_IMultiLanguage, object);
    }

    STDMETHODIMP GetNumberOfCodePageInfo(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCodePageInfo(UINT, PMIMECPINFO) override { return E_NOTIMPL; }
    STDMETHODIMP GetFamilyCodePage(UINT, UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumCodePages(DWORD, IEnumCodePage**) override { return E_NOTIMPL; }
    STDMETHODIMP GetCharsetInfo(BSTR, PMIMECSETINFO) override { return E_NOTIMPL; }
    STDMETHODIMP IsConvertible(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ConvertString(DWORD*, DWORD, DWORD, BYTE*, UINT*, BYTE*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ConvertStringToUnicode(DWORD*, DWORD, CHAR*, UINT*, WCHAR*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ConvertStringFromUnicode(DWORD*, DWORD, WCHAR*, UINT*, CHAR*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ConvertStringReset() override { return E_NOTIMPL; }

    STDMETHODIMP GetRfc1766FromLcid(LCID locale, BSTR* tag) override {
        if (!tag) {
            return E_INVALIDARG;
        }
        *tag = nullptr;
        const LanguageTag* entry = FindLanguage(locale);
        if (!entry) {
            return E_FAIL;
        }
        // The tags are ASCII: each byte is one UTF-16 unit. Only the BSTR is allocated, which cannot throw.
        const size_t length = std::strlen(entry->tag);
        *tag = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (!*tag) {
            return E_OUTOFMEMORY;
        }
        std::copy(entry->tag, entry->tag + length, *tag);
        return S_OK;
    }

    // Tags compare without regard to case; a locale of the language's country is preferred to another
    // country's, since the table lists it first.
    STDMETHODIMP GetLcidFromRfc1766(LCID* locale, BSTR tag) override {
        if (!locale || !tag) {
            return E_INVALIDARG;
        }
        for (const LanguageTag& entry : kLanguageTags) {
            if (SameTag(entry.tag, tag)) {
                *locale = entry.language;
                return S_OK;
            }
        }
        return E_FAIL;
    }

    STDMETHODIMP EnumRfc1766(IEnumRfc1766**) override { return E_NOTIMPL; }
    STDMETHODIMP GetRfc1766Info(LCID, PRFC1766INFO) override { return E_NOTIMPL; }
    STDMETHODIMP CreateConvertCharset(UINT, UINT, DWORD, IMLangConvertCharset**) override {
        return E_NOTIMPL;
    }

private:
    ~MultiLanguage() = default;
};

} // namespace

HRESULT CreateMultiLanguage(IUnknown* outer, REFIID riid, void** object) {
    return CreateBuiltinObject<MultiLanguage>(outer, riid, object);
}

} // namespace platform
