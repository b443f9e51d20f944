// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/TagMapping.h"

#include <cctype>
#include <cstring>

namespace scrivane_encode {

namespace {

enum class Take {
    Text,     // as it is
    Year,     // the four digits a date starts with
    Position, // "N" or "N/TOTAL": N, and the total under the row's second attribute
    Total,    // a total given on its own
};

struct TagRow {
    const char* key;             // FFmpeg's name, or another name writers use for the same tag
    const WCHAR* attribute;      // the header attribute
    Take take;
    const WCHAR* totalAttribute; // for Take::Position
};

// The runtime names no attribute for the number of tracks; taggers that write WMA files put it here.
const WCHAR kTrackTotal[] = WIDE("TrackTotal");

// The attribute names are those Windows Media Player writes.
const TagRow kTagRows[] = {
    {"title", g_wszWMTitle, Take::Text, nullptr},
    {"artist", g_wszWMAuthor, Take::Text, nullptr},
    {"album", g_wszWMAlbumTitle, Take::Text, nullptr},
    {"album_artist", g_wszWMAlbumArtist, Take::Text, nullptr},
    {"albumartist", g_wszWMAlbumArtist, Take::Text, nullptr},
    {"album artist", g_wszWMAlbumArtist, Take::Text, nullptr},
    {"date", g_wszWMYear, Take::Year, nullptr},
    {"year", g_wszWMYear, Take::Year, nullptr},
    {"genre", g_wszWMGenre, Take::Text, nullptr},
    {"track", g_wszWMTrackNumber, Take::Position, kTrackTotal},
    {"tracknumber", g_wszWMTrackNumber, Take::Position, kTrackTotal},
    {"tracktotal", kTrackTotal, Take::Total, nullptr},
    {"totaltracks", kTrackTotal, Take::Total, nullptr},
    {"disc", g_wszWMPartOfSet, Take::Text, nullptr},
    {"discnumber", g_wszWMPartOfSet, Take::Text, nullptr},
    {"composer", g_wszWMComposer, Take::Text, nullptr},
    {"conductor", g_wszWMConductor, Take::Text, nullptr},
    {"comment", g_wszWMDescription, Take::Text, nullptr},
    {"description", g_wszWMDescription, Take::Text, nullptr},
    {"copyright", g_wszWMCopyright, Take::Text, nullptr},
    {"lyrics", g_wszWMLyrics, Take::Text, nullptr},
    {"unsyncedlyrics", g_wszWMLyrics, Take::Text, nullptr},
};

std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool AttributesOfFileTag(const std::string& key, const std::string& text, std::vector<TagSetting>* tags) {
    const std::string name = Lower(key);
    const TagRow* row = nullptr;
    for (const TagRow& candidate : kTagRows) {
        if (name == candidate.key) {
            row = &candidate;
        }
    }
    if (!row || text.empty()) {
        return false;
    }
    switch (row->take) {
    case Take::Text:
        tags->push_back({AttributeName(row->attribute), text});
        return true;
    case Take::Year:
        if (text.size() >= 4 && AllDigits(text.substr(0, 4))) {
            tags->push_back({AttributeName(row->attribute), text.substr(0, 4)});
            return true;
        }
        return false;
    case Take::Position: {
        const size_t slash = text.find('/');
        const std::string number = text.substr(0, slash);
        if (!AllDigits(number)) {
            return false;
        }
        tags->push_back({AttributeName(row->attribute), number});
        if (slash != std::string::npos && AllDigits(text.substr(slash + 1))) {
            tags->push_back({AttributeName(row->totalAttribute), text.substr(slash + 1)});
        }
        return true;
    }
    case Take::Total:
        if (!AllDigits(text)) {
            return false;
        }
        tags->push_back({AttributeName(row->attribute), text});
        return true;
    }
    return false;
}

} // namespace scrivane_encode
