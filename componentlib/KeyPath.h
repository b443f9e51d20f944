// SPDX-License-Identifier: LGPL-2.1-or-later
// Registry key paths of the library's tree, built by concatenation into 1024-byte buffers. A path that would
// not fit is marked too long rather than cut, since a cut path names another key.
#pragma once

#include <cstddef>

namespace componentlib {

class KeyPath {
public:
    static constexpr size_t kCapacity = 1024; // bytes, terminator included

    KeyPath() = default;
    explicit KeyPath(const char* text) { Append(text); }

    // Appends text; once the path is too long it stays so and keeps its earlier text.
    KeyPath& Append(const char* text);

    bool TooLong() const { return m_tooLong; }
    const char* Text() const { return m_text; }
    size_t Length() const { return m_length; }

private:
    char m_text[kCapacity] = {};
    size_t m_length = 0;
    bool m_tooLong = false;
};

// "SOFTWARE\Orvell Tech", removed with the library's tree when nothing else is left in it.
extern const char kVendorKey[];
// "SOFTWARE\Orvell Tech\Component Installed", the component root.
extern const char kComponentRootKey[];

// component root + class ID text
KeyPath ComponentKey(const char* classIdText);
// component root + "Category" and component root + "Category\" + category
KeyPath CategoriesKey();
KeyPath CategoryKey(const char* category);
// component root + "Category\" + category + "\" + class ID text
KeyPath CategoryMemberKey(const char* category, const char* classIdText);
// component key + "\Object ID Map"
KeyPath ObjectIdMapKey(const char* classIdText);
// component key + "\Object\" + object ID text
KeyPath ObjectKey(const char* classIdText, const char* objectIdText);
// object key + "\Default Settings"
KeyPath ObjectDefaultSettingsKey(const char* classIdText, const char* objectIdText);
// object key + "\User Settings\" + client name, "Default Client" for an empty name
KeyPath ObjectClientSettingsKey(const char* classIdText, const char* objectIdText, const char* clientName);

} // namespace componentlib
