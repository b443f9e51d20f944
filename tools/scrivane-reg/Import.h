// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing REGEDIT4 text into the registry.
#pragma once

#include <string>

// Applies the text: [KEY] creates a key, [-KEY] deletes its tree, "name"=data sets a value and "name"=-
// deletes one. The whole text is checked first, so a malformed line writes nothing, and it is applied in one
// transaction per store, so a failure midway (or the end of the process) writes nothing either. False with a
// message naming the source and line on the first failure.
bool ImportText(const std::string& text, const std::string& source, std::string& error);
