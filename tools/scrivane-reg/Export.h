// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading keys out of the registry as REGEDIT4 text.
#pragma once

#include <string>

#include "tools/scrivane-reg/RegKeyPath.h"

// Appends the key's block (its header and values) and, when recursive, the blocks of its whole tree in the
// registry's enumeration order. False with a message on the first failure.
bool ExportKey(const KeyPath& path, bool recursive, std::string& out, std::string& error);

// The key's block followed by the full paths of its subkeys, one a line.
bool QueryKey(const KeyPath& path, std::string& out, std::string& error);

// A registry result as words, for messages.
std::string DescribeStatus(LSTATUS status);
