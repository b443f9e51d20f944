// SPDX-License-Identifier: LGPL-2.1-or-later
// The REGEDIT4 text of values: names, strings and the typed data forms (dword:, hex:, hex(N):).
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

struct RegValue {
    std::string name; // empty for the default value
    DWORD type;
    std::vector<BYTE> data;
};

// The value as one .reg entry, long hex data continued over several lines; false (with a reason) for a value
// the format cannot hold, such as a name with a line break.
bool FormatValue(const RegValue& value, std::string& text, std::string& reason);

// A quoted name or string: backslashes and quotes escaped. False when the text holds a line break or a zero.
bool QuoteText(const std::string& text, std::string& quoted);

// Parses one entry (continuation lines already joined): "name"=data or @=data. remove is set for "name"=-.
// False with a reason when the entry is malformed.
bool ParseValue(const std::string& entry, RegValue& value, bool& remove, std::string& reason);
