// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter mapper: registration of filters in the registry layout of FilterMapper.h, and the search of
// EnumMatchingFilters over it.
#include "dshow/FilterMapper.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "com/BuiltinClassFactory.h"
#include "platform/ComGuard.h"
#include "platform/AnsiText.h"
#include "platform/ComObject.h"
#include "dshow/BuiltinFilters.h"
#include "dshow/FilterMapperData.h"
#include "dshow/FilterMapperMoniker.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/sdk/registry.h"

namespace platform {
namespace {

// {DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}: the category whose instances are the categories.
DEFINE_GUID(CLSID_ActiveMovieCategories, 0xDA4E3DA0, 0xD07D, 0x11D0, 0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
            0x86);

using WideString = std::basic_string<WCHAR>;

HRESULT FromWin32(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(error));
}

// The length includes the terminator because -1 is passed as the source length: "abc" gives 4, and
// the result is cut to 3. A length of 0 (failure) or 1 (empty text) gives an empty string.
WideString Widen(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1) {
        return WideString();
    }
    WideString result(size_t(length), 0);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], length);
    result.resize(size_t(length - 1));
    return result;
}

std::string GuidString(REFGUID guid) {
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough and the call cannot
    // run short.
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return AnsiFromWide(text);
}

bool ParseGuid(const std::string& text, GUID* guid) {
    WideString wide = Widen(text);
    return !wide.empty() && SUCCEEDED(CLSIDFromString(wide.c_str(), guid));
}

// A key name given by the caller becomes one path component, never more.
bool IsKeyName(const std::string& name) {
    // Callers append the name to a path that may go to SHDeleteKeyA, which removes a whole tree.
    // An empty name would leave the path at the parent key, and a backslash would reach into
    // another level.
    return !name.empty() && name.find('\\') == std::string::npos;
}

std::string CategoryInstances(REFCLSID category) {
    return "CLSID\\" + GuidString(category) + "\\Instance";
}

// Owns one registry handle and closes it on destruction; copying is barred so that it is closed
// once. Open and Create overwrite the handle without closing an earlier one, so use a new Key for
// each key opened.
class Key {
public:
    Key() = default;
    ~Key() {
        if (key) {
            RegCloseKey(key);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    LONG Open(HKEY parent, const std::string& path, REGSAM access = KEY_READ) {
        return RegOpenKeyExA(parent, path.c_str(), 0, access, &key);
    }
    // Opens the key if it exists and otherwise makes it with any missing parents, so registering
    // the same thing twice overwrites its values.
    LONG Create(HKEY parent, const std::string& path) {
        return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr);
    }
    HKEY Get() const { return key; }

    LONG SetString(const char* name, const std::string& value) {
        // The stored size counts the terminator, as REG_SZ data should.
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              DWORD(value.size() + 1));
    }
    LONG SetDword(const char* name, DWORD value) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    LONG SetBinary(const char* name, const std::vector<BYTE>& value) {
        return RegSetValueExA(key, name, 0, REG_BINARY, value.data(), DWORD(value.size()));
    }

    bool ReadString(const char* name, std::string* value) const {
        std::vector<BYTE> data;
        if (!Read(name, REG_SZ, &data)) {
            return false;
        }
        // Stored text may or may not end in a terminator. Copying up to the first zero byte, or to
        // the end of the data when there is none, handles both.
        value->assign(data.begin(), std::find(data.begin(), data.end(), BYTE(0)));
        return true;
    }
    bool ReadDword(const char* name, DWORD* value) const {
        std::vector<BYTE> data;
        // The size check keeps the copy below within the four bytes of the DWORD. On failure the
        // caller's value stays as it was, which ReadLegacyFilter uses to keep a default merit.
        if (!Read(name, REG_DWORD, &data) || data.size() != sizeof(DWORD)) {
            return false;
        }
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(value));
        return true;
    }
    bool Read(const char* name, DWORD wantedType, std::vector<BYTE>* data) const {
        DWORD type = 0;
        DWORD size = 0;
        // The first query gets type and size, so a value of another type is refused before its
        // data is read.
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != wantedType) {
            return false;
        }
        data->resize(size);
        // If the value grew between the two queries, this one fails and so does the read. If it
        // shrank, the comma expression cuts the buffer to the size now reported and yields true.
        return RegQueryValueExA(key, name, nullptr, &type, data->data(), &size) == ERROR_SUCCESS &&
               (data->resize(size), true);
    }

    std::vector<std::string> Subkeys() const {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            // A registry key name has at most 255 characters, so it fits with its terminator. The
            // length must be set again in each pass, because the call replaces it with the length
            // of the name found.
            char name[256];
            DWORD length = sizeof(name);
            // The end of the list and a real error look the same here: both return the names
            // gathered so far.
            if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                return names;
            }
            names.emplace_back(name, length);
        }
    }

    // The string and DWORD values, for a moniker's property bag.
    void ReadValues(FilterValues* values) const {
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD nameLength = sizeof(name);
            DWORD type = 0;
            // The enumeration supplies name and type only. The data comes through ReadString and
            // ReadDword, and values of other types, such as the binary FilterData, are passed
            // over.
            if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                return;
            }
            std::string lower(name, nameLength);
            // Names are folded to lower case, as registry value names do not differ by case:
            // "FriendlyName" is stored as "friendlyname", the spelling ReadLegacyFilter also uses.
            // Only ASCII letters change, so the result does not depend on the locale.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
            std::string text;
            DWORD number = 0;
            if (type == REG_SZ && ReadString(name, &text)) {
                values->strings[lower] = Widen(text);
            } else if (type == REG_DWORD && ReadDword(name, &number)) {
                values->dwords[lower] = number;
            }
        }
    }

private:
    HKEY key = nullptr;
};

// Creates the key of an instance of a category with the FriendlyName and CLSID that every instance has,
// a registered filter as much as a category of CreateCategory.
LONG CreateInstanceKey(Key* key, REFCLSID category, const std::string& instance, LPCWSTR name,
                       REFCLSID classId) {
    // Each write runs only if the one before succeeded, so the first error is what the caller
    // gets. The key stays open for the caller to add its own values, a merit for a category or the
    // filter data for a filter.
    LONG error = key->Create(HKEY_CLASSES_ROOT, CategoryInstances(category) + "\\" + instance);
    if (error == ERROR_SUCCESS) {
        error = key->SetString("FriendlyName", AnsiFromWide(name));
    }
    if (error == ERROR_SUCCESS) {
        error = key->SetString("CLSID", GuidString(classId));
    }
    return error;
}

// One registered filter found by the search.
struct Candidate {
    // The data decides whether the filter matches and where it sorts; the values are what the
    // search returns for it.
    FilterData data;
    FilterValues values;
};

// The common form of a search, into which both EnumMatchingFilters methods turn their arguments
// before they call FindFilters. The input and output sides are tested separately, and a filter
// must satisfy both.
struct Search {
    DWORD merit = 0;
    bool exactMatch = false;
    PinQuery input;
    PinQuery output;
};

bool Wanted(const FilterData& data, const Search& search) {
    // The merit is an inclusive lower bound: a filter of merit 200 passes a search for 200. The
    // false and true arguments choose the input and the output pins.
    return data.merit >= search.merit && MatchesPins(data, false, search.input, search.exactMatch) &&
           MatchesPins(data, true, search.output, search.exactMatch);
}

std::string DisplayName(REFCLSID category, const std::string& instance) {
    return "@device:sw:" + GuidString(category) + "\\" + instance;
}

// The filters of one category that have a class ID and readable filter data.
void CollectCategory(REFCLSID category, std::vector<Candidate>* found) {
    Key instances;
    // A category without an Instance key simply adds no filters.
    if (instances.Open(HKEY_CLASSES_ROOT, CategoryInstances(category)) != ERROR_SUCCESS) {
        return;
    }
    for (const std::string& instance : instances.Subkeys()) {
        Key entry;
        std::string classText;
        std::vector<BYTE> blob;
        Candidate candidate;
        // The class ID is read from the value, not from the key name, since an instance may be
        // registered under any name. A failure at any step skips this one instance and the loop
        // goes on with the next.
        if (entry.Open(instances.Get(), instance) != ERROR_SUCCESS ||
            !entry.ReadString("CLSID", &classText) || !ParseGuid(classText, &candidate.values.classId) ||
            !entry.Read("FilterData", REG_BINARY, &blob) ||
            !DecodeFilterData(blob.data(), blob.size(), &candidate.data)) {
            continue;
        }
        // The display name is not stored in the registry; it is rebuilt from the category and the
        // key name, as RegisterFilter builds it for its moniker.
        candidate.values.displayName = Widen(DisplayName(category, instance));
        entry.ReadValues(&candidate.values);
        found->push_back(std::move(candidate));
    }
}

// A filter of the IFilterMapper layout, read into the form of filter data.
bool ReadLegacyFilter(const std::string& classText, Candidate* candidate) {
    Key filter;
    Key classKey;
    std::string name;
    // Both keys that the IFilterMapper RegisterFilter writes must be there: the one under Filter
    // lists the filter, the one under CLSID holds its merit and pins.
    if (!ParseGuid(classText, &candidate->values.classId) ||
        filter.Open(HKEY_CLASSES_ROOT, "Filter\\" + classText) != ERROR_SUCCESS ||
        classKey.Open(HKEY_CLASSES_ROOT, "CLSID\\" + classText) != ERROR_SUCCESS) {
        return false;
    }
    // A null name reads the key's default value, where RegisterFilter puts the filter's name.
    // Without it the name stays empty and the filter is still listed.
    filter.ReadString(nullptr, &name);
    // Set first, because ReadDword leaves it alone when there is no Merit value.
    candidate->data.merit = MERIT_NORMAL;
    classKey.ReadDword("Merit", &candidate->data.merit);
    Key pins;
    // A filter without a Pins key is still a candidate, with an empty pin list.
    if (pins.Open(classKey.Get(), "Pins") == ERROR_SUCCESS) {
        for (const std::string& pinName : pins.Subkeys()) {
            Key pinKey;
            if (pinKey.Open(pins.Get(), pinName) != ERROR_SUCCESS) {
                continue;
            }
            FilterPin pin;
            DWORD value = 0;
            // A missing value counts as zero: when ReadDword fails, the right side of && is not
            // evaluated, so a number left in value by an earlier line has no effect.
            pin.flags |= pinKey.ReadDword("Direction", &value) && value ? REG_PINFLAG_B_OUTPUT : 0;
            pin.flags |= pinKey.ReadDword("IsRendered", &value) && value ? REG_PINFLAG_B_RENDERER : 0;
            pin.flags |= pinKey.ReadDword("AllowedZero", &value) && value ? REG_PINFLAG_B_ZERO : 0;
            pin.flags |= pinKey.ReadDword("AllowedMany", &value) && value ? REG_PINFLAG_B_MANY : 0;
            Key types;
            if (types.Open(pinKey.Get(), "Types") == ERROR_SUCCESS) {
                // The layout is Types\{major}\{sub}, as RegisterPinType writes it. A key that is
                // not a GUID is passed over, and so is a major type without subtypes.
                for (const std::string& majorText : types.Subkeys()) {
                    Key major;
                    GUID majorType;
                    if (!ParseGuid(majorText, &majorType) ||
                        major.Open(types.Get(), majorText) != ERROR_SUCCESS) {
                        continue;
                    }
                    for (const std::string& subText : major.Subkeys()) {
                        GUID subType;
                        if (ParseGuid(subText, &subType)) {
                            // The two lists run in parallel, entry i of both making one pair. A
                            // major type with two subtypes is therefore pushed twice.
                            pin.majorTypes.push_back(majorType);
                            pin.subTypes.push_back(subType);
                        }
                    }
                }
            }
            candidate->data.pins.push_back(pin);
        }
    }
    candidate->values.displayName = Widen(DisplayName(CLSID_LegacyAmFilterCategory, classText));
    // These entries are filled in by hand because the old layout spreads them over two keys. Their
    // lower-case names match those ReadValues gives to filters of the newer layout.
    candidate->values.strings["friendlyname"] = Widen(name);
    candidate->values.strings["clsid"] = Widen(GuidString(candidate->values.classId));
    candidate->values.dwords["merit"] = candidate->data.merit;
    return true;
}

void CollectLegacy(std::vector<Candidate>* found) {
    Key filters;
    if (filters.Open(HKEY_CLASSES_ROOT, "Filter") != ERROR_SUCCESS) {
        return;
    }
    for (const std::string& classText : filters.Subkeys()) {
        Candidate candidate;
        if (ReadLegacyFilter(classText, &candidate)) {
            found->push_back(std::move(candidate));
        }
    }
}

// Every registered filter that answers the search, each class ID once, highest merit first.
std::vector<FilterValues> FindFilters(const Search& search) {
    std::vector<Candidate> found;
    // The order of collection matters: of several matching entries with the same class ID the
    // first is kept, and entries of equal merit stay in this order.
    CollectCategory(CLSID_LegacyAmFilterCategory, &found);
    Key categories;
    if (categories.Open(HKEY_CLASSES_ROOT, CategoryInstances(CLSID_ActiveMovieCategories)) == ERROR_SUCCESS) {
        for (const std::string& name : categories.Subkeys()) {
            Key category;
            GUID classId;
            DWORD merit = 0;
            // The legacy category has been collected above, without a test of its own merit. Any
            // other must have a merit of at least the search's: a category of merit 100 is left
            // out of a search for 200, even if it holds a filter of merit 300.
            if (!ParseGuid(name, &classId) || IsEqualGUID(classId, CLSID_LegacyAmFilterCategory) ||
                category.Open(categories.Get(), name) != ERROR_SUCCESS ||
                !category.ReadDword("Merit", &merit) || merit < search.merit) {
                continue;
            }
            CollectCategory(classId, &found);
        }
    }
    CollectLegacy(&found);
    // The platform's own filters, after every registration: one of the same class ID in the registry wins.
    for (BuiltinFilter& builtin : BuiltinFilters()) {
        found.push_back(Candidate{std::move(builtin.data), std::move(builtin.values)});
    }

    // Pointers into found stay valid because nothing is added to it from here on.
    std::vector<const Candidate*> matching;
    std::set<std::string> seen;
    for (const Candidate& candidate : found) {
        // Wanted must be tested before the insertion. An entry that does not match then leaves its
        // class ID free, and a later entry of the same class can still be taken.
        if (Wanted(candidate.data, search) && seen.insert(GuidString(candidate.values.classId)).second) {
            matching.push_back(&candidate);
        }
    }
    // The stable sort keeps the order of collection among equals: merits 5, 8, 5 become 8, 5, 5
    // with the earlier 5 in front.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Candidate* a, const Candidate* b) { return a->data.merit > b->data.merit; });
    std::vector<FilterValues> result;
    for (const Candidate* candidate : matching) {
        result.push_back(candidate->values);
    }
    return result;
}

// Registers and finds filters through two interfaces, with no state of its own: each operation
// works directly on the registry. IFilterMapper2 writes one binary FilterData value under a
// category's instance, while IFilterMapper spreads a filter over keys for its pins and types.
// FindFilters reads both layouts, so a filter registered through one interface is found through
// the other. The working bodies run in GuardedCall because strings and vectors can throw, and an
// exception must not cross a COM call.
class FilterMapper final : public ComObject<IFilterMapper2, IFilterMapper> {
public:
    // IUnknown, for both interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        // IUnknown is answered with the IFilterMapper2 base whichever interface is asked, since
        // COM compares IUnknown pointers to tell whether two interfaces belong to one object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterMapper2)) {
            *object = static_cast<IFilterMapper2*>(this);
        } else if (IsEqualIID(riid, IID_IFilterMapper)) {
            *object = static_cast<IFilterMapper*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // IFilterMapper2
    HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD categoryMerit,
                                             LPCWSTR description) override {
        return GuardedCall([&] {
            Key key;
            // A category is itself an instance of the category of categories, with its own GUID as
            // key name and as CLSID. FindFilters parses that key name to learn which category to
            // collect.
            LONG error = CreateInstanceKey(&key, CLSID_ActiveMovieCategories, GuidString(category),
                                           description, category);
            if (error == ERROR_SUCCESS) {
                // FindFilters skips a category that has no Merit value, so the category counts in
                // searches only once this is written.
                error = key.SetDword("Merit", categoryMerit);
            }
            return FromWin32(error);
        });
    }

    HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                               REFCLSID filter) override {
        return GuardedCall([&] {
            // Without an instance name the class ID serves, the same default as in RegisterFilter,
            // so a filter registered without a name is removed without one.
            std::string name = instance ? AnsiFromWide(instance) : GuidString(filter);
            if (!IsKeyName(name)) {
                return E_INVALIDARG;
            }
            std::string path =
                CategoryInstances(category ? *category : CLSID_LegacyAmFilterCategory) + "\\" + name;
            return FromWin32(LONG(SHDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str())));
        });
    }

    HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                             const CLSID* category, LPCOLESTR instance,
                                             const REGFILTER2* data) override {
        return GuardedCall([&] {
            // The moniker is optional. Its pointer is cleared before any check, so that a failed
            // call leaves null in it.
            if (moniker) {
                *moniker = nullptr;
            }
            if (!name || !data) {
                return E_POINTER;
            }
            std::vector<BYTE> blob;
            // The data is encoded before any key is made, so data that cannot be encoded leaves
            // the registry untouched.
            HRESULT hr = EncodeFilterData(*data, &blob);
            if (FAILED(hr)) {
                return hr;
            }
            REFCLSID where = category ? *category : CLSID_LegacyAmFilterCategory;
            std::string instanceName = instance ? AnsiFromWide(instance) : GuidString(filter);
            if (!IsKeyName(instanceName)) {
                return E_INVALIDARG;
            }
            Key key;
            LONG error = CreateInstanceKey(&key, where, instanceName, name, filter);
            if (error == ERROR_SUCCESS) {
                // Written last: CollectCategory ignores an instance without readable filter data,
                // so a new registration that stopped before this point is not found by a search.
                error = key.SetBinary("FilterData", blob);
            }
            if (error != ERROR_SUCCESS) {
                return FromWin32(error);
            }
            if (moniker) {
                FilterValues values;
                values.displayName = Widen(DisplayName(where, instanceName));
                values.classId = filter;
                // Reading the values back from the key gives the moniker the same strings that a
                // later search would find.
                key.ReadValues(&values);
                *moniker = CreateFilterMoniker(values);
                if (!*moniker) {
                    return E_OUTOFMEMORY;
                }
            }
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch,
                                                  DWORD merit, BOOL inputNeeded, DWORD inputTypeCount,
                                                  const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
                                                  const CLSID* inputPinCategory, BOOL render,
                                                  BOOL outputNeeded, DWORD outputTypeCount,
                                                  const GUID* outputTypes, const REGPINMEDIUM* outputMedium,
                                                  const CLSID* outputPinCategory) override {
        return GuardedCall([&] {
            if (!monikers) {
                return E_POINTER;
            }
            *monikers = nullptr;
            // No flags are supported, and any bit set is refused.
            if (flags != 0) {
                return E_INVALIDARG;
            }
            Search search;
            search.merit = merit;
            search.exactMatch = exactMatch != FALSE;
            // The last member carries the render request, which concerns input pins; the output
            // side below passes false.
            search.input = {inputNeeded != FALSE, inputTypeCount,   inputTypes,
                            inputMedium,          inputPinCategory, render != FALSE};
            search.output = {outputNeeded != FALSE, outputTypeCount,   outputTypes,
                             outputMedium,          outputPinCategory, false};
            *monikers = CreateMonikerEnumerator(FindFilters(search));
            return *monikers ? S_OK : E_OUTOFMEMORY;
        });
    }

    // IFilterMapper
    HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) override {
        return GuardedCall([&] {
            if (!name) {
                return E_POINTER;
            }
            std::string classText = GuidString(filter);
            Key filterKey;
            Key classKey;
            LONG error = filterKey.Create(HKEY_CLASSES_ROOT, "Filter\\" + classText);
            if (error == ERROR_SUCCESS) {
                // The name goes into the default value of both keys, but ReadLegacyFilter takes it
                // from this one.
                error = filterKey.SetString(nullptr, AnsiFromWide(name));
            }
            if (error == ERROR_SUCCESS) {
                error = classKey.Create(HKEY_CLASSES_ROOT, "CLSID\\" + classText);
            }
            if (error == ERROR_SUCCESS) {
                error = classKey.SetString(nullptr, AnsiFromWide(name));
            }
            if (error == ERROR_SUCCESS) {
                // The merit belongs under CLSID and not under Filter, because that is where
                // ReadLegacyFilter looks for it.
                error = classKey.SetDword("Merit", merit);
            }
            return FromWin32(error);
        });
    }

    // Not supported; the caller's instance is still set to GUID_NULL so that it holds a defined
    // value.
    HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID, LPCWSTR, CLSID* instance) override {
        if (instance) {
            *instance = GUID_NULL;
        }
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                                          BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) override {
        return GuardedCall([&] {
            std::string pinName = AnsiFromWide(name);
            if (!IsKeyName(pinName)) {
                return E_INVALIDARG;
            }
            Key pin;
            LONG error = pin.Create(HKEY_CLASSES_ROOT, PinPath(filter, pinName));
            // The value names must match those ReadLegacyFilter reads. Any non-zero BOOL is stored
            // as 1, and after the first error the remaining writes are skipped.
            const struct {
                const char* name;
                BOOL value;
            } flags[] = {{"Direction", output},
                         {"IsRendered", rendered},
                         {"AllowedZero", zero},
                         {"AllowedMany", many}};
            for (const auto& flag : flags) {
                if (error == ERROR_SUCCESS) {
                    error = pin.SetDword(flag.name, flag.value ? 1 : 0);
                }
            }
            if (error == ERROR_SUCCESS) {
                error = pin.SetString("ConnectsToFilter", GuidString(connectsToFilter));
            }
            if (error == ERROR_SUCCESS) {
                error = pin.SetString("ConnectsToPin", AnsiFromWide(connectsToPin));
            }
            return FromWin32(error);
        });
    }

    HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                              CLSID subType) override {
        return GuardedCall([&] {
            std::string pin = AnsiFromWide(pinName);
            if (!IsKeyName(pin)) {
                return E_INVALIDARG;
            }
            Key existing;
            // Opened, not created: the pin must have been registered with RegisterPin, otherwise
            // the error of the failed open is returned.
            LONG error = existing.Open(HKEY_CLASSES_ROOT, PinPath(filter, pin), KEY_ALL_ACCESS);
            if (error != ERROR_SUCCESS) {
                return FromWin32(error);
            }
            Key type;
            // The pair is recorded by the key path alone, with no value in it. Registering the
            // same pair again opens the existing key and changes nothing.
            return FromWin32(
                type.Create(existing.Get(), "Types\\" + GuidString(majorType) + "\\" + GuidString(subType)));
        });
    }

    HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) override {
        return GuardedCall([&] {
            std::string classText = GuidString(filter);
            // This result is the one returned; the clean-up under CLSID below does not affect it.
            // Without the Filter key CollectLegacy no longer lists the filter.
            LONG error = LONG(SHDeleteKeyA(HKEY_CLASSES_ROOT, ("Filter\\" + classText).c_str()));
            Key classKey;
            // The class key may also hold the COM registration of the filter, so just its Pins and
            // Merit are removed. It is opened first to see that it exists, because Create on its
            // own would make a missing key.
            if (classKey.Open(HKEY_CLASSES_ROOT, "CLSID\\" + classText) == ERROR_SUCCESS) {
                SHDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + classText + "\\Pins").c_str());
                Key writable;
                if (writable.Create(HKEY_CLASSES_ROOT, "CLSID\\" + classText) == ERROR_SUCCESS) {
                    RegDeleteValueA(writable.Get(), "Merit");
                }
            }
            return FromWin32(error);
        });
    }

    HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID filter, LPCWSTR name) override {
        return GuardedCall([&] {
            std::string pinName = AnsiFromWide(name);
            if (!IsKeyName(pinName)) {
                return E_INVALIDARG;
            }
            // Removes the pin with its whole tree, including the types that RegisterPinType put
            // below it.
            return FromWin32(LONG(SHDeleteKeyA(HKEY_CLASSES_ROOT, PinPath(filter, pinName).c_str())));
        });
    }

    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** filters, DWORD merit, BOOL inputNeeded,
                                                  CLSID inputMajorType, CLSID inputSubType, BOOL render,
                                                  BOOL outputNeeded, CLSID outputMajorType,
                                                  CLSID outputSubType) override {
        return GuardedCall([&] {
            if (!filters) {
                return E_POINTER;
            }
            // Major type and subtype lie side by side, forming a type list of one pair.
            GUID inputTypes[2] = {inputMajorType, inputSubType};
            GUID outputTypes[2] = {outputMajorType, outputSubType};
            // A pair of two GUID_NULL sets no condition and is passed with count 0. If either GUID
            // is set the count is 1, so a major type alone still narrows the search.
            auto given = [](const GUID* pair) {
                return !IsEqualGUID(pair[0], GUID_NULL) || !IsEqualGUID(pair[1], GUID_NULL);
            };
            // This interface has no exact match, medium or pin category, so exactMatch keeps its
            // default of false and the pointers are null.
            Search search;
            search.merit = merit;
            search.input = {inputNeeded != FALSE, given(inputTypes) ? 1u : 0u, inputTypes, nullptr, nullptr,
                            render != FALSE};
            search.output = {
                outputNeeded != FALSE, given(outputTypes) ? 1u : 0u, outputTypes, nullptr, nullptr, false};
            *filters = CreateRegFilterEnumerator(FindFilters(search));
            return *filters ? S_OK : E_OUTOFMEMORY;
        });
    }

private:
    // Private, so that code outside cannot delete the object or place it on the stack; its
    // lifetime is left to reference counting.
    ~FilterMapper() = default;

    // The one place that forms the path of a pin, so that RegisterPin, RegisterPinType and
    // UnregisterPin agree on it. They check the pin name with IsKeyName first, since it is
    // appended here as it stands.
    static std::string PinPath(REFCLSID filter, const std::string& pin) {
        return "CLSID\\" + GuidString(filter) + "\\Pins\\" + pin;
    }
};

} // namespace

HRESULT CreateFilterMapper(IUnknown* outer, REFIID riid, void** object) {
    return CreateBuiltinObject<FilterMapper>(outer, riid, object);
}

} // namespace platform
