// Parsing and editing INI text line by line.
#include "platform/linux/ProfileDocument.h"

#include "platform/linux/RegistryNames.h"

namespace platform {
namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Section and key names compare as Windows compares them, ignoring case.
bool SameName(const std::string& a, const std::string& b) {
    return registry::FoldName(a) == registry::FoldName(b);
}

} // namespace

ProfileDocument::ProfileDocument(const std::string& text) {
    if (text.empty()) {
        return;
    }
    size_t start = 0;
    bool sawLineEnd = false;
    bool sawBareNewline = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lastLineEnded_ = end != std::string::npos;
        if (!lastLineEnded_) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (lastLineEnded_) {
            const bool carriageReturn = !line.empty() && line.back() == '\r';
            if (carriageReturn) {
                line.pop_back();
            }
            if (!sawLineEnd) {
                sawBareNewline = !carriageReturn;
                sawLineEnd = true;
            }
        }
        lines_.push_back(Parse(line));
        start = end + 1;
    }
    if (sawBareNewline) {
        lineEnd_ = "\n";
    }
}

ProfileDocument::Line ProfileDocument::Parse(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (!trimmed.empty() && trimmed[0] == '[') {
        const size_t close = trimmed.rfind(']');
        const size_t length = close == std::string::npos ? std::string::npos : close - 1;
        return Line{text, Kind::Header, Trimmed(trimmed.substr(1, length)), std::string()};
    }
    const size_t equals = trimmed.find('=');
    if (trimmed.empty() || trimmed[0] == ';' || equals == std::string::npos) {
        return Line{text, Kind::Other, std::string(), std::string()};
    }
    return Line{text, Kind::Entry, Trimmed(trimmed.substr(0, equals)), Trimmed(trimmed.substr(equals + 1))};
}

std::string ProfileDocument::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].text;
        if (i + 1 < lines_.size() || lastLineEnded_) {
            text += lineEnd_;
        }
    }
    return text;
}

std::optional<ProfileDocument::Range> ProfileDocument::FindSection(const std::string& section) const {
    size_t header = std::string::npos;
    size_t begin = 0;
    bool found = section.empty(); // the lines before the first header
    for (size_t i = 0; i <= lines_.size(); ++i) {
        const bool boundary = i == lines_.size() || lines_[i].kind == Kind::Header;
        if (!boundary) {
            continue;
        }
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

std::optional<size_t> ProfileDocument::FindEntry(const Range& range, const std::string& key) const {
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
            if (replaced.text == lines_[*entry].text) {
                return false;
            }
            lines_[*entry] = std::move(replaced);
            return true;
        }
    } else {
        lastLineEnded_ = true;
        lines_.push_back(Parse("[" + section + "]"));
        range = Range{lines_.size() - 1, lines_.size(), lines_.size()};
    }
    size_t at = range->begin;
    for (size_t i = range->begin; i < range->end; ++i) {
        if (lines_[i].kind == Kind::Entry) {
            at = i + 1;
        }
    }
    if (at == lines_.size()) {
        lastLineEnded_ = true;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Parse(key + "=" + value));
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
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*entry));
    return true;
}

bool ProfileDocument::RemoveSection(const std::string& section) {
    const std::optional<Range> range = FindSection(section);
    if (!range || (range->begin == range->end && range->header == std::string::npos)) {
        return false;
    }
    const size_t first = range->header == std::string::npos ? range->begin : range->header;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

} // namespace platform
