// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the profile functions: an INI file's text as lines, read and edited with Windows'
// rules. Lines that an edit does not touch keep their bytes, comments and unknown lines included, each with
// its own line end. Section and key names given by the caller are trimmed of blanks as the file's are.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class ProfileDocument {
public:
    explicit ProfileDocument(const std::string& text);

    // The file's text again. A new line ends as the nearest line before it does (after it, when it comes
    // first), "\r\n" in a file without line ends; a last line that had none gets one when a line follows.
    std::string Text() const;

    // Section names in file order, a name written twice listed twice, as Windows lists them.
    std::vector<std::string> SectionNames() const;
    // The key names of the first section of that name; nothing when there is no such section. Entries before
    // the first section header belong to the section named "".
    std::optional<std::vector<std::string>> KeyNames(const std::string& section) const;
    // An entry's text, trimmed and with one pair of enclosing quotes (double or single) removed.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;

    // Each returns whether the text changed. A new entry goes after the last entry of its section, a new
    // section at the end of the file; an existing entry keeps its key's spelling.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    bool RemoveKey(const std::string& section, const std::string& key);
    bool RemoveSection(const std::string& section);

private:
    enum class Kind { Header, Entry, Other };
    struct Line {
        std::string text; // without its line end
        Kind kind;
        std::string name;  // section name or key, trimmed
        std::string value; // an entry's text after '=', trimmed
        std::string end;   // "\r\n", "\n", or nothing for a last line without one
    };
    struct Range {
        size_t header; // index of the header line, or npos for the lines before the first header
        size_t begin;  // first line after the header
        size_t end;    // one past the section's last line
    };

    static Line Parse(const std::string& text);
    std::optional<Range> FindSection(const std::string& section) const;
    std::optional<size_t> FindEntry(const Range& range, const std::string& key) const;
    // Puts a new line at index, ended as its neighbours are.
    void Insert(size_t index, const std::string& text);
    std::string EndNear(size_t index) const;

    std::vector<Line> lines_;
};

} // namespace platform
