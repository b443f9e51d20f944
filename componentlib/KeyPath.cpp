// SPDX-License-Identifier: LGPL-2.1-or-later
// Registry key paths of the library's tree.
#include "componentlib/KeyPath.h"

#include <cstring>

namespace componentlib {

const char kVendorKey[] = "SOFTWARE\\Orvell Tech";
const char kComponentRootKey[] = "SOFTWARE\\Orvell Tech\\Component Installed";

KeyPath& KeyPath::Append(const char* text) {
    size_t length = std::strlen(text);
    if (m_tooLong || length >= kCapacity - m_length) {
        m_tooLong = true;
        return *this;
    }
    std::memcpy(m_text + m_length, text, length + 1);
    m_length += length;
    return *this;
}

KeyPath ComponentKey(const char* classIdText) {
    return KeyPath(kComponentRootKey).Append("\\").Append(classIdText);
}

KeyPath CategoriesKey() {
    return KeyPath(kComponentRootKey).Append("\\Category");
}

KeyPath CategoryKey(const char* category) {
    return CategoriesKey().Append("\\").Append(category);
}

KeyPath CategoryMemberKey(const char* category, const char* classIdText) {
    return CategoryKey(category).Append("\\").Append(classIdText);
}

KeyPath ObjectIdMapKey(const char* classIdText) {
    return ComponentKey(classIdText).Append("\\Object ID Map");
}

KeyPath ObjectKey(const char* classIdText, const char* objectIdText) {
    return ComponentKey(classIdText).Append("\\Object\\").Append(objectIdText);
}

KeyPath ObjectDefaultSettingsKey(const char* classIdText, const char* objectIdText) {
    return ObjectKey(classIdText, objectIdText).Append("\\Default Settings");
}

KeyPath ObjectClientSettingsKey(const char* classIdText, const char* objectIdText, const char* clientName) {
    return ObjectKey(classIdText, objectIdText)
        .Append("\\User Settings\\")
        .Append(clientName[0] == '\0' ? "Default Client" : clientName);
}

} // namespace componentlib
