// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/FileTags.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/scrivane-encode/input/AiffTags.h"
#include "tools/scrivane-encode/input/AsfObjectIds.h"
#include "tools/scrivane-encode/input/AsfTags.h"
#include "tools/scrivane-encode/input/CafTags.h"
#include "tools/scrivane-encode/input/FlacTags.h"
#include "tools/scrivane-encode/input/Id3v1Tags.h"
#include "tools/scrivane-encode/input/Id3v2Tags.h"
#include "tools/scrivane-encode/input/Mp4Tags.h"
#include "tools/scrivane-encode/input/OggTags.h"
#include "tools/scrivane-encode/input/RiffTags.h"
#include "tools/scrivane-encode/input/TagMapping.h"
#include "tools/scrivane-encode/input/TagSource.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace scrivane_encode {

// Picks tag readers by an input's first bytes and gathers what they find in one FileTags.
// ReadFileTags opens the file and passes it to ReadTagsOf, whose readers report text through Add,
// which maps it to attributes, and images through OfferPicture. Where several readers run on one
// input they share the same FileTags, so their order decides the order of the tags.
void FileTags::Add(std::string_view key, std::string_view text) {
    AttributesOfFileTag(std::string(key), TextAsUtf8(text.substr(0, text.find('\0'))), &tags);
}

void FileTags::OfferPicture(bool frontCover, std::string_view image) {
    // A front cover replaces another picture but not an earlier front cover: offered back, front
    // A, front B, it ends with front A.
    if (cover.empty() || (frontCover && !coverIsFront)) {
        cover.assign(image.data(), image.size());
        coverIsFront = frontCover;
    }
}

FileTags ReadTagsOf(TagSource& source) {
    FileTags found;
    std::string start;
    // Sixteen bytes cover the longest signature, the ASF object ID, so the comparisons below stay
    // in bounds; a shorter input yields no tags.
    if (!source.Read(0, 16, &start)) {
        return found;
    }
    const auto startsWith = [&](const char* signature, size_t at = 0) {
        return start.compare(at, std::strlen(signature), signature) == 0;
    };
    if (startsWith("ID3")) {
        // An MP3 file, or a FLAC file that a tagger gave an ID3v2 tag before its own. An MP3 file's older
        // ID3v1 tag at its end goes first, so that the fuller tag has the last word.
        ReadId3v1Tags(source, &found);
        ReadId3v2Tags(source, 0, &found);
        // The size of the ID3v2 tag is where FLAC data would begin. In an MP3 file there is no
        // "fLaC" at that offset, and the call adds nothing.
        ReadFlacTags(source, Id3v2TagBytes(source, 0), &found);
    } else if (startsWith("fLaC")) {
        ReadFlacTags(source, 0, &found);
    } else if (startsWith("OggS")) {
        // The box type "ftyp" follows a four-byte size, hence the offset of 4 in the next test.
        ReadOggTags(source, &found);
    } else if (startsWith("ftyp", 4)) {
        ReadMp4Tags(source, &found);
    } else if (startsWith("RIFF") && startsWith("WAVE", 8)) {
        ReadRiffTags(source, &found);
    } else if (startsWith("FORM") && (startsWith("AIFF", 8) || startsWith("AIFC", 8))) {
        ReadAiffTags(source, &found);
    } else if (startsWith("caff")) {
        ReadCafTags(source, &found);
    } else if (std::memcmp(start.data(), kAsfHeaderObject, sizeof(kAsfHeaderObject)) == 0) {
        ReadAsfTags(source, &found);
    } else {
        ReadId3v1Tags(source, &found); // an MP3 file with no ID3v2 tag
    }
    return found;
}

FileTags ReadFileTags(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return FileTags();
    }
    // Declared after the file, the source is destroyed before the file is closed.
    FileTagSource source(file.get());
    return ReadTagsOf(source);
}

} // namespace scrivane_encode
