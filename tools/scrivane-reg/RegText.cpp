// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing and reading the value entries of REGEDIT4 text.
#include "tools/scrivane-reg/RegText.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Hex lines are continued before they pass this width, as regedit writes them.
constexpr size_t kLineWidth = 76;

bool IsPlainString(const std::vector<BYTE>& data) {
    if (data.empty() || data.back() != 0) {
        return false;
    }
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0 || data[i] == '\r' || data[i] == '\n') {
            return false;
        }
    }
    return true;
}

void AppendHex(const std::vector<BYTE>& data, std::string& text) {
    size_t lineStart = text.rfind('\n');
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    for (size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        text += byte;
        if (i + 1 == data.size()) {
            break;
        }
        text += ',';
        if (text.size() - lineStart > kLineWidth) {
            text += "\\\n  ";
            lineStart = text.size() - 2;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Reads a quoted text starting at text[at] == '"'; at ends after the closing quote.
bool ReadQuoted(const std::string& text, size_t& at, std::string& out) {
    out.clear();
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\') {
            if (++at >= text.size() || (text[at] != '\\' && text[at] != '"')) {
                return false;
            }
        }
        out += text[at];
    }
    return false;
}

bool ParseHexBytes(const std::string& text, std::vector<BYTE>& data) {
    data.clear();
    const std::string list = Trimmed(text);
    if (list.empty()) {
        return true;
    }
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item =
            Trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.empty() || item.size() > 2) {
            return false;
        }
        int value = 0;
        for (char c : item) {
            const int digit = HexDigit(c);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + digit;
        }
        data.push_back(static_cast<BYTE>(value));
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

} // namespace

bool QuoteText(const std::string& text, std::string& quoted) {
    quoted = "\"";
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return true;
}

bool FormatValue(const RegValue& value, std::string& text, std::string& reason) {
    if (value.name.empty()) {
        text = "@";
    } else if (!QuoteText(value.name, text)) {
        reason = "the value name holds a line break";
        return false;
    }
    text += '=';
    if (value.type == REG_SZ && IsPlainString(value.data)) {
        std::string quoted;
        QuoteText(std::string(value.data.begin(), value.data.end() - 1), quoted);
        text += quoted;
        return true;
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        char number[16];
        const DWORD dword = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                            (static_cast<DWORD>(value.data[3]) << 24);
        std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(dword));
        text += std::string("dword:") + number;
        return true;
    }
    if (value.type == REG_BINARY) {
        text += "hex:";
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
        text += prefix;
    }
    AppendHex(value.data, text);
    return true;
}

bool ParseValue(const std::string& entry, RegValue& value, bool& remove, std::string& reason) {
    size_t at = 0;
    remove = false;
    value = RegValue{std::string(), REG_NONE, {}};
    if (entry.compare(0, 1, "@") == 0) {
        at = 1;
    } else if (entry.compare(0, 1, "\"") != 0 || !ReadQuoted(entry, at, value.name)) {
        reason = "a value name must be @ or a quoted name";
        return false;
    }
    if (at >= entry.size() || entry[at] != '=') {
        reason = "'=' must follow the value name";
        return false;
    }
    const std::string data = Trimmed(entry.substr(at + 1));
    if (data == "-") {
        remove = true;
        return true;
    }
    if (data.compare(0, 1, "\"") == 0) {
        size_t end = 0;
        std::string text;
        if (!ReadQuoted(data, end, text) || end != data.size()) {
            reason = "a string must be one quoted text";
            return false;
        }
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (data.compare(0, 6, "dword:") == 0) {
        const std::string digits = data.substr(6);
        char* end = nullptr;
        const unsigned long number = std::strtoul(digits.c_str(), &end, 16);
        if (digits.empty() || digits.size() > 8 || *end != '\0') {
            reason = "dword: takes up to eight hex digits";
            return false;
        }
        value.type = REG_DWORD;
        for (int shift = 0; shift < 32; shift += 8) {
            value.data.push_back(static_cast<BYTE>(number >> shift));
        }
        return true;
    }
    size_t bytesAt;
    if (data.compare(0, 4, "hex:") == 0) {
        value.type = REG_BINARY;
        bytesAt = 4;
    } else if (data.compare(0, 4, "hex(") == 0) {
        const size_t close = data.find("):");
        char* end = nullptr;
        const std::string digits = close == std::string::npos ? std::string() : data.substr(4, close - 4);
        const unsigned long type = std::strtoul(digits.c_str(), &end, 16);
        if (digits.empty() || digits.size() > 8 || *end != '\0') {
            reason = "hex(N): needs the type N in hex";
            return false;
        }
        value.type = static_cast<DWORD>(type);
        bytesAt = close + 2;
    } else {
        reason = "unknown data form";
        return false;
    }
    if (!ParseHexBytes(data.substr(bytesAt), value.data)) {
        reason = "hex data must be bytes of two hex digits separated by commas";
        return false;
    }
    return true;
}
