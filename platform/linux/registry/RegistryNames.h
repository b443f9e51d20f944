// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the registry: how key and value names compare, and how a key path splits.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/sdk/types.h"

namespace platform::registry {

// Key names are at most this many bytes, as Windows limits them to 255 characters.
constexpr size_t kMaxKeyNameLength = 255;

// The form a name is compared and ordered by: every character lowercased (UTF-8 as Unicode, anything else
// byte by byte), which is how Wine orders a key's subkeys and values.
std::string FoldName(const std::string& name);

// Splits a subkey path at its backslashes. Empty components (doubled or trailing backslashes) are skipped, as
// Windows skips them. ERROR_BAD_PATHNAME for a leading backslash, ERROR_INVALID_PARAMETER for a component
// longer than kMaxKeyNameLength.
LSTATUS SplitKeyPath(const char* path, std::vector<std::string>& components);

} // namespace platform::registry
