// SPDX-License-Identifier: LGPL-2.1-or-later
// Tag options: one table from option to attribute, with the standard names that players read.
#include "tools/scrivane-encode/commandline/TagOptions.h"

#include <cstdlib>
#include <cstring>

#include "platform/ComputedAttributes.h"
#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/commandline/WideText.h"

namespace scrivane_encode {

namespace {

struct TagOption {
    const char* option;
    const WCHAR* attribute;
};

// Title, Author, Copyright and Description live in the file's content description; the rest in its
// extended content description, under the names that Windows Media Player writes.
const TagOption kTagOptions[] = {
    {"--title", g_wszWMTitle},          {"--artist", g_wszWMAuthor},
    {"--album", g_wszWMAlbumTitle},     {"--album-artist", g_wszWMAlbumArtist},
    {"--year", g_wszWMYear},            {"--genre", g_wszWMGenre},
    {"--track", g_wszWMTrackNumber},    {"--comment", g_wszWMDescription},
    {"--composer", g_wszWMComposer},    {"--copyright", g_wszWMCopyright},
};

// The longest attribute name the runtime takes, in characters, as it documents.
const size_t kLongestAttributeName = 1024;

// Command-line text arrives in the ANSI code page, which is UTF-8 on Linux already.
std::string Utf8FromCommandLine(const std::string& text) {
#ifdef _WIN32
    const std::wstring wide = WideFromMultiByte(CP_ACP, text);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return text;
    }
    std::string utf8(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(size_t(length - 1));
    return utf8;
#else
    return text;
#endif
}

} // namespace

std::string AttributeName(const WCHAR* name) {
    std::string text;
    for (; *name; ++name) {
        text.push_back(static_cast<char>(*name));
    }
    return text;
}

std::string TagOptionAttribute(const std::string& option) {
    for (const TagOption& row : kTagOptions) {
        if (option == row.option) {
            return AttributeName(row.attribute);
        }
    }
    return {};
}

bool IsNumberAttribute(const std::string& attribute) {
    return attribute == AttributeName(g_wszWMTrackNumber);
}

bool ParseTrackNumber(const std::string& text, unsigned long* number) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // "3/12" is track 3 of 12; the count has no attribute of its own here, but it must hold the track.
    if (*end == '/') {
        const char* count = end + 1;
        if (*count < '0' || *count > '9') {
            return false;
        }
        const unsigned long long tracks = std::strtoull(count, &end, 10);
        if (tracks < value) {
            return false;
        }
    }
    if (*end != '\0' || value == 0 || value > 0xFFFFFFFFull) {
        return false;
    }
    *number = static_cast<unsigned long>(value);
    return true;
}

bool AddCommandLineTag(const std::string& attribute, const std::string& text, std::vector<TagSetting>* tags,
                       std::string* error) {
    unsigned long track = 0;
    if (IsNumberAttribute(attribute) && !text.empty() && !ParseTrackNumber(text, &track)) {
        *error = attribute + " takes a track number such as 3 or 3/12 (the track within the count), not '" +
                 Shown(text) + "'";
        return false;
    }
    tags->push_back({attribute, Utf8FromCommandLine(text)});
    return true;
}

bool AddNamedTag(const std::string& assignment, std::vector<TagSetting>* tags, std::string* error) {
    const size_t equals = assignment.find('=');
    if (equals == 0 || equals == std::string::npos) {
        *error = "option --tag takes NAME=VALUE, not '" + Shown(assignment) + "'";
        return false;
    }
    const std::string name = assignment.substr(0, equals);
    if (IsComputedAttribute(name.c_str())) {
        *error =
            "the attribute " + name + " is computed by the writer from the file it writes; it cannot be set";
        return false;
    }
    const size_t nameLength = WideFromMultiByte(CP_UTF8, name).size();
    if (nameLength > kLongestAttributeName) {
        *error = "the attribute name '" + Shown(name) + "' is longer than the " +
                 std::to_string(kLongestAttributeName) + " characters a header attribute's name holds";
        return false;
    }
    if (name == AttributeName(g_wszWMPicture)) {
        *error = "the picture is given with --picture FILE, not --tag";
        return false;
    }
    return AddCommandLineTag(name, assignment.substr(equals + 1), tags, error);
}

} // namespace scrivane_encode
