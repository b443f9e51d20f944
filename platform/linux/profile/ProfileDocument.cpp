// SPDX-License-Identifier: LGPL-2.1-or-later
// Parsing and editing INI text line by line.
#include "profile/ProfileDocument.h"

#include "registry/RegistryNames.h"

namespace platform {
namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Blanks here are spaces and tabs, so a stray '\r' stays in the text. An all-blank text must
    // leave early: substr at npos would throw.
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The end a line's text can take. Text that ends in '\r' keeps it only before "\r\n": before "\n" the two
// would read back as one line end, and the line would change its meaning.
std::string EndFor(const std::string& text, const std::string& end) {
    // With end "\n", the text "k=a\r" gets "\r\n"; the bytes "k=a\r\r\n" then parse back to
    // "k=a\r". An empty end passes through unchanged.
    return end == "\n" && !text.empty() && text.back() == '\r' ? "\r\n" : end;
}

// Section and key names compare as Windows compares them, ignoring case.
bool SameName(const std::string& a, const std::string& b) {
    return registry::FoldName(a) == registry::FoldName(b);
}

} // namespace

// Splits at each '\n' so that joining text and end gives back the same bytes. "a\r\nb" becomes "a"
// ended by "\r\n" and "b" with no end; a final line end adds no empty line after it.
ProfileDocument::ProfileDocument(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string lineEnd;
        if (end == std::string::npos) {
            end = text.size();
        } else {
            // The test end > start keeps the index from going below zero when the text begins with
            // '\n'.
            lineEnd = end > start && text[end - 1] == '\r' ? "\r\n" : "\n";
        }
        Line line = Parse(text.substr(start, end - start - (lineEnd.size() > 1 ? 1 : 0)));
        line.end = std::move(lineEnd);
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

// Classifies one line and keeps its raw text beside the trimmed parts, so an unedited line is
// written back as it was. The end is left empty for the caller to fill in.
ProfileDocument::Line ProfileDocument::Parse(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (!trimmed.empty() && trimmed[0] == '[') {
        // The last ']' closes the name and what follows it is ignored: "[a]b] x" names "a]b".
        // Without a ']' the name runs to the end of the line. As '[' is at index 0, close - 1
        // cannot underflow.
        const size_t close = trimmed.rfind(']');
        const size_t length = close == std::string::npos ? std::string::npos : close - 1;
        return Line{text, Kind::Header, Trimmed(trimmed.substr(1, length)), std::string(), std::string()};
    }
    const size_t equals = trimmed.find('=');
    if (trimmed.empty() || trimmed[0] == ';' || equals == std::string::npos) {
        return Line{text, Kind::Other, std::string(), std::string(), std::string()};
    }
    // The first '=' splits the line, so "a=b=c" has the value "b=c". Quotes stay in the value
    // until Value removes them.
    return Line{text, Kind::Entry, Trimmed(trimmed.substr(0, equals)), Trimmed(trimmed.substr(equals + 1)),
                std::string()};
}

std::string ProfileDocument::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
    }
    return text;
}

std::string ProfileDocument::EndNear(size_t index) const {
    for (size_t i = index; i > 0; --i) {
        if (!lines_[i - 1].end.empty()) {
            return lines_[i - 1].end;
        }
    }
    for (size_t i = index; i < lines_.size(); ++i) {
        if (!lines_[i].end.empty()) {
            return lines_[i].end;
        }
    }
    return "\r\n";
}

void ProfileDocument::Insert(size_t index, const std::string& text) {
    Line line = Parse(text);
    // Taken before any line changes. Appending "j=2" to "[a]\nk=1" finds "\n" on the header, and
    // "k=1" gets it too; otherwise the two entries would join into one line. Inserting shifts
    // later lines, so a Range found earlier no longer fits.
    const std::string end = EndNear(index);
    line.end = EndFor(line.text, end);
    if (index > 0 && lines_[index - 1].end.empty()) {
        lines_[index - 1].end = EndFor(lines_[index - 1].text, end);
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

std::optional<ProfileDocument::Range> ProfileDocument::FindSection(const std::string& name) const {
    const std::string section = Trimmed(name);
    size_t header = std::string::npos;
    size_t begin = 0;
    bool found = section.empty(); // the lines before the first header
    // Runs one step past the last line so that the end of the file closes the last section. The
    // lines "[a]", "x=1", "[b]" give header 0, begin 1, end 2 for "a". The empty name succeeds
    // even in an empty file.
    for (size_t i = 0; i <= lines_.size(); ++i) {
        const bool boundary = i == lines_.size() || lines_[i].kind == Kind::Header;
        if (!boundary) {
            continue;
        }
        // Tested before the name match, so a second header of the same name ends the first section
        // instead of extending it.
        if (found) {
            return Range{header, begin, i};
        }
        if (i < lines_.size() && SameName(lines_[i].name, section)) {
            found = true;
            header = i;
            begin = i + 1;
        }
    }
    return std::nullopt;
}

// Searches from begin up to but not including end; of duplicate keys the first wins.
std::optional<size_t> ProfileDocument::FindEntry(const Range& range, const std::string& name) const {
    const std::string key = Trimmed(name);
    for (size_t i = range.begin; i < range.end; ++i) {
        if (lines_[i].kind == Kind::Entry && SameName(lines_[i].name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ProfileDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind == Kind::Header) {
            names.push_back(line.name);
        }
    }
    return names;
}

std::optional<std::vector<std::string>> ProfileDocument::KeyNames(const std::string& section) const {
    const std::optional<Range> range = FindSection(section);
    // No section differs from a section without entries, which gives an empty list:
    // GetPrivateProfileStringA answers the first with the default text.
    if (!range) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (size_t i = range->begin; i < range->end; ++i) {
        if (lines_[i].kind == Kind::Entry) {
            names.push_back(lines_[i].name);
        }
    }
    return names;
}

std::optional<std::string> ProfileDocument::Value(const std::string& section, const std::string& key) const {
    const std::optional<Range> range = FindSection(section);
    if (!range) {
        return std::nullopt;
    }
    const std::optional<size_t> entry = FindEntry(*range, key);
    if (!entry) {
        return std::nullopt;
    }
    const std::string& value = lines_[*entry].value;
    // The size test keeps a lone quote, which would otherwise count as both ends of a pair. Blanks
    // inside the quotes survive, since trimming came before.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool ProfileDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::optional<Range> range = FindSection(section);
    if (range) {
        if (const std::optional<size_t> entry = FindEntry(*range, key)) {
            Line replaced = Parse(lines_[*entry].name + "=" + value);
            // Compares raw text: setting "1" over "k = 1" rewrites the line as "k=1", while an
            // identical line returns false and EditProfile leaves the file alone.
            if (replaced.text == lines_[*entry].text) {
                return false;
            }
            replaced.end = EndFor(replaced.text, lines_[*entry].end);
            lines_[*entry] = std::move(replaced);
            return true;
        }
    } else {
        Insert(lines_.size(), "[" + Trimmed(section) + "]");
        // Built after the insertion, so the size already counts the new header: the range is empty
        // and starts just past it.
        range = Range{lines_.size() - 1, lines_.size(), lines_.size()};
    }
    // Without entries the new line goes right below the header. With "[a]", "x=1", a blank line
    // and "[b]", at becomes 2, so the blank line still separates the sections.
    size_t at = range->begin;
    for (size_t i = range->begin; i < range->end; ++i) {
        if (lines_[i].kind == Kind::Entry) {
            at = i + 1;
        }
    }
    Insert(at, Trimmed(key) + "=" + value);
    return true;
}

bool ProfileDocument::RemoveKey(const std::string& section, const std::string& key) {
    const std::optional<Range> range = FindSection(section);
    if (!range) {
        return false;
    }
    const std::optional<size_t> entry = FindEntry(*range, key);
    if (!entry) {
        return false;
    }
    // Removes one line; a later entry with the same key stays and is the one found next.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*entry));
    return true;
}

bool ProfileDocument::RemoveSection(const std::string& section) {
    const std::optional<Range> range = FindSection(section);
    // A header with nothing below it still counts as something to remove; the nameless section
    // with no lines does not.
    if (!range || (range->begin == range->end && range->header == std::string::npos)) {
        return false;
    }
    // Erasing runs from the header up to the next one, taking the comments and blank lines between
    // them. The nameless section has no header, so it starts at its first line.
    const size_t first = range->header == std::string::npos ? range->begin : range->header;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

} // namespace platform
