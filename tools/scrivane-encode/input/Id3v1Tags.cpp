// SPDX-License-Identifier: LGPL-2.1-or-later
// The layout and the genre list are id3.org's (ID3v1, and appendix A of the ID3v2.3 document): "TAG", then
// title, artist and album in 30 bytes each, the year in 4, a comment in 30 (in ID3v1.1 the last two of
// them a zero and the track number) and a genre byte; text in Latin-1, filled with zeros or spaces.
#include "tools/scrivane-encode/input/Id3v1Tags.h"

#include <cctype>
#include <string_view>

#include "tools/scrivane-encode/input/InfoChunkTags.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

namespace {

const size_t kTagBytes = 128;

const char* const kGenres[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic", // spelt "Psychadelic" in the list, as players correct it
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
};

bool AllDigits(std::string_view text) {
    if (text.empty() || text.size() > 3) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string Field(std::string_view bytes) {
    return InfoTextAsUtf8(Latin1AsUtf8(bytes.substr(0, bytes.find('\0'))));
}

} // namespace

std::string Id3v1GenreName(unsigned number) {
    return number < sizeof(kGenres) / sizeof(kGenres[0]) ? kGenres[number] : std::string();
}

std::string Id3GenreText(const std::string& text) {
    std::string_view genre = text;
    if (genre.size() > 2 && genre[0] == '(') {
        const size_t close = genre.find(')');
        if (close != std::string_view::npos && AllDigits(genre.substr(1, close - 1))) {
            if (close + 1 < genre.size()) {
                return std::string(genre.substr(close + 1));
            }
            genre = genre.substr(1, close - 1);
        }
    }
    if (AllDigits(genre)) {
        const std::string name = Id3v1GenreName(unsigned(std::stoul(std::string(genre))));
        return name.empty() ? text : name;
    }
    return text;
}

void ReadId3v1Tags(TagSource& source, FileTags* tags) {
    std::string tag;
    if (source.Size() < kTagBytes || !source.Read(source.Size() - kTagBytes, kTagBytes, &tag) ||
        tag.compare(0, 3, "TAG") != 0) {
        return;
    }
    const std::string_view bytes = tag;
    tags->Add("title", Field(bytes.substr(3, 30)));
    tags->Add("artist", Field(bytes.substr(33, 30)));
    tags->Add("album", Field(bytes.substr(63, 30)));
    tags->Add("date", Field(bytes.substr(93, 4)));
    tags->Add("comment", Field(bytes.substr(97, 30)));
    if (bytes[125] == '\0' && bytes[126] != '\0') {
        tags->Add("track", std::to_string(static_cast<unsigned char>(bytes[126])));
    }
    tags->Add("genre", Id3v1GenreName(static_cast<unsigned char>(bytes[127])));
}

} // namespace scrivane_encode
