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
    const char* key;        // FFmpeg's name, or another name writers use for the same tag
    const char* attribute;  // the header attribute
    Take take;
    const char* totalAttribute; // for Take::Position
};

// The attribute names are those Windows Media Player writes; the totals have no attribute of their own
// there, and go where taggers that write WMA files put them.
const TagRow kTagRows[] = {
    {"title", "Title", Take::Text, nullptr},
    {"artist", "Author", Take::Text, nullptr},
    {"album", "WM/AlbumTitle", Take::Text, nullptr},
    {"album_artist", "WM/AlbumArtist", Take::Text, nullptr},
    {"albumartist", "WM/AlbumArtist", Take::Text, nullptr},
    {"album artist", "WM/AlbumArtist", Take::Text, nullptr},
    {"date", "WM/Year", Take::Year, nullptr},
    {"year", "WM/Year", Take::Year, nullptr},
    {"genre", "WM/Genre", Take::Text, nullptr},
    {"track", "WM/TrackNumber", Take::Position, "TrackTotal"},
    {"tracknumber", "WM/TrackNumber", Take::Position, "TrackTotal"},
    {"tracktotal", "TrackTotal", Take::Total, nullptr},
    {"totaltracks", "TrackTotal", Take::Total, nullptr},
    {"disc", "WM/PartOfSet", Take::Text, nullptr},
    {"discnumber", "WM/PartOfSet", Take::Text, nullptr},
    {"composer", "WM/Composer", Take::Text, nullptr},
    {"conductor", "WM/Conductor", Take::Text, nullptr},
    {"tpe3", "WM/Conductor", Take::Text, nullptr}, // the ID3v2 frame, which FFmpeg leaves unnamed
    {"comment", "Description", Take::Text, nullptr},
    {"description", "Description", Take::Text, nullptr},
    {"copyright", "Copyright", Take::Text, nullptr},
    {"lyrics", "WM/Lyrics", Take::Text, nullptr},
    {"unsyncedlyrics", "WM/Lyrics", Take::Text, nullptr},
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
    std::string name = Lower(key);
    // ID3v2 lyrics come as "lyrics-LANGUAGE".
    if (name.rfind("lyrics-", 0) == 0) {
        name = "lyrics";
    }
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
        tags->push_back({row->attribute, text});
        return true;
    case Take::Year:
        if (text.size() >= 4 && AllDigits(text.substr(0, 4))) {
            tags->push_back({row->attribute, text.substr(0, 4)});
            return true;
        }
        return false;
    case Take::Position: {
        const size_t slash = text.find('/');
        const std::string number = text.substr(0, slash);
        if (!AllDigits(number)) {
            return false;
        }
        tags->push_back({row->attribute, number});
        if (slash != std::string::npos && AllDigits(text.substr(slash + 1))) {
            tags->push_back({row->totalAttribute, text.substr(slash + 1)});
        }
        return true;
    }
    case Take::Total:
        if (!AllDigits(text)) {
            return false;
        }
        tags->push_back({row->attribute, text});
        return true;
    }
    return false;
}

} // namespace scrivane_encode
