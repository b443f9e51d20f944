// SPDX-License-Identifier: LGPL-2.1-or-later
// Source types: the registry's and the platform's check bytes and extensions, matched against a file.
#include "platform/linux/helpers/SourceTypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "platform/CheckBytes.h"
#include "platform/linux/helpers/FileDescriptor.h"
#include "platform/linux/sdk/registry.h"

namespace platform {
namespace {

// The platform's own source types, after the registry's. Each row: the stream type the source offers, its
// class ID and its check-byte strings. WAVE: "RIFF" at 0 and "WAVE" at 8.
struct BuiltinSourceType {
    // The table holds pointers to the GUID constants; FindBuiltinType copies the values out when a
    // row matches.
    const GUID* majorType;
    const GUID* subtype;
    const CLSID* source;
    const char* checkBytes[4]; // null-terminated list
};

// The rows are tried from the top and the first match wins. The strings of one row are
// alternatives, while the groups inside one string must all match. A group is offset, length, mask
// and value, and an empty mask compares all bits: with mask FFFE and value FFFA, both FFFA and
// FFFB match. The array has four places and the last must stay null, so a row takes three strings
// at most and further ones need a new row.
const BuiltinSourceType kSourceTypes[] = {
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE, &CLSID_AsyncReader, {"0,4,,52494646,8,4,,57415645", nullptr}},
    // The libavformat source reads every other audio file itself; it takes no stream type. By format: FLAC,
    // Ogg, MP3 (ID3v2, then the MPEG-1/2/2.5 layer III frame syncs), AAC ADTS, MP4/M4A, AIFF and AIFC,
    // Wave64, CAF, ASF, WavPack, Monkey's Audio, AMR, Matroska/WebM, AC-3, Sun AU.
    {&MEDIATYPE_Stream,
     &GUID_NULL,
     &CLSID_LibavAudioSource,
     {"0,4,,664C6143", "0,4,,4F676753", "0,3,,494433", nullptr}},
    {&MEDIATYPE_Stream,
     &GUID_NULL,
     &CLSID_LibavAudioSource,
     {"0,2,FFFE,FFFA", "0,2,FFFE,FFF2", "0,2,FFFE,FFE2", nullptr}},
    {&MEDIATYPE_Stream,
     &GUID_NULL,
     &CLSID_LibavAudioSource,
     {"0,2,FFF6,FFF0", "4,4,,66747970", "0,4,,464F524D,8,4,,41494646", nullptr}},
    {&MEDIATYPE_Stream,
     &GUID_NULL,
     &CLSID_LibavAudioSource,
     {"0,4,,464F524D,8,4,,41494643", "0,16,,726966662E91CF11A5D628DB04C10000", "0,4,,63616666", nullptr}},
    {&MEDIATYPE_Stream,
     &GUID_NULL,
     &CLSID_LibavAudioSource,
     {"0,16,,3026B2758E66CF11A6D900AA0062CE6C", "0,4,,7776706B", "0,4,,4D414320", nullptr}},
    {&MEDIATYPE_Stream,
     &GUID_NULL,
     &CLSID_LibavAudioSource,
     {"0,5,,2321414D52", "0,4,,1A45DFA3", "0,2,,0B77", nullptr}},
    {&MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource, {"0,4,,2E736E64", nullptr}},
};

// What a file is taken for by its name alone, once neither the registered nor the built-in check
// bytes have matched.
struct BuiltinExtension {
    const char* extension; // with its dot, lower case
    const GUID* majorType;
    const GUID* subtype;
    const CLSID* source;
};

// FindByExtension compares for equality with a lower-cased extension, so a row with a capital
// letter or without its dot would not be found.
const BuiltinExtension kSourceExtensions[] = {
    {".wav", &MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE, &CLSID_AsyncReader},
    {".flac", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".oga", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".ogg", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".opus", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".mp3", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".m4a", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".mp4", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".aac", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".aif", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".aiff", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".aifc", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".w64", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".caf", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".wma", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".wv", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".ape", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".amr", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".mka", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".webm", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".ac3", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
    {".au", &MEDIATYPE_Stream, &GUID_NULL, &CLSID_LibavAudioSource},
};

// The file's bytes, read where a check-byte group asks.
class FileBytes {
public:
    // The size is taken once here, and Read measures its requests against it.
    explicit FileBytes(const std::string& hostPath) : file_(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status;
        if (file_.IsOpen() && fstat(file_.Get(), &status) == 0 && S_ISREG(status.st_mode)) {
            size_ = status.st_size;
        } else {
            // Directories, devices and files whose status cannot be read are dropped, so IsOpen
            // means a regular file with a known size.
            file_ = FileDescriptor();
        }
    }
    bool IsOpen() const { return file_.IsOpen(); }
    // `count` bytes at `offset` (from the end when negative); false when the file has none there.
    bool Read(long long offset, size_t count, std::vector<unsigned char>* bytes) const {
        // A negative offset counts back from the end: in a file of 1000 bytes, -128 becomes 872.
        const long long at = offset < 0 ? size_ + offset : offset;
        // The whole range must lie inside the file. Four bytes at 8 in a file of 10 would end at
        // 12, so the answer is false and `bytes` is left alone.
        if (at < 0 || at + (long long)count > size_) {
            return false;
        }
        bytes->resize(count);
        // pread takes its own offset and does not move the file position, so reads in any order do
        // not affect one another. A short read counts as a failure.
        return pread(file_.Get(), bytes->data(), count, off_t(at)) == ssize_t(count);
    }

private:
    FileDescriptor file_;
    long long size_ = 0;
};

// The file's bytes, as check bytes read them.
check_bytes::ByteReader ReaderOf(const FileBytes& file) {
    // The reader keeps a reference to `file`, not a copy, so it must not outlive it. The callers
    // here build one for a single match and let it go.
    return [&file](long long offset, size_t count, std::vector<unsigned char>* bytes) {
        return file.Read(offset, count, bytes);
    };
}

// Widening character by character is enough, because the text of a GUID is plain ASCII. Empty text
// returns false without touching `*guid`, which FindByExtension relies on for its defaults.
bool ParseGuid(const std::string& text, GUID* guid) {
    std::basic_string<WCHAR> wide(text.begin(), text.end());
    return !wide.empty() && SUCCEEDED(CLSIDFromString(wide.c_str(), guid));
}

// A registered type whose check bytes match: HKCR\Media Type\{major}\{subtype}.
bool FindRegisteredType(const FileBytes& file, SourceType* found) {
    // `*found` is filled in while the search runs, so after a false return it may hold the GUIDs
    // of a type that did not match. Only a true return makes it meaningful.
    const platform::ReadKey types(HKEY_CLASSES_ROOT, "Media Type");
    for (const std::string& major : types.Subkeys()) {
        const platform::ReadKey majorKey(types.Get(), major);
        // Subkeys whose names are not GUIDs are passed over, among them Extensions, which lives
        // under the same key and is read by FindByExtension.
        if (!majorKey.Get() || !ParseGuid(major, &found->majorType)) {
            continue;
        }
        for (const std::string& sub : majorKey.Subkeys()) {
            const platform::ReadKey subKey(majorKey.Get(), sub);
            // The tests run from left to right, so the file is read only for a type with a valid
            // subtype and a usable source filter.
            if (subKey.Get() && ParseGuid(sub, &found->subtype) &&
                ParseGuid(subKey.String("Source Filter"), &found->source) &&
                check_bytes::AnyMatches(subKey, ReaderOf(file))) {
                return true;
            }
        }
    }
    return false;
}

bool FindBuiltinType(const FileBytes& file, SourceType* found) {
    for (const BuiltinSourceType& type : kSourceTypes) {
        // The walk stops at the null that ends the row's list.
        for (const char* const* checkBytes = type.checkBytes; *checkBytes; ++checkBytes) {
            if (check_bytes::Matches(*checkBytes, ReaderOf(file))) {
                *found = SourceType{*type.majorType, *type.subtype, *type.source};
                return true;
            }
        }
    }
    return false;
}

// Gives the extension with its dot, or an empty string. "/a/Song.FLAC" gives ".flac"; in
// "/music.d/Take" the last dot comes before the last slash and belongs to a directory, so there is
// none.
std::string LowerExtension(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    const size_t dot = hostPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string extension = hostPath.substr(dot);
    for (char& c : extension) {
        // tolower is defined only for unsigned char values and EOF, so a negative char has to be
        // cast first.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool FindByExtension(const std::string& hostPath, SourceType* found) {
    const std::string extension = LowerExtension(hostPath);
    if (extension.empty()) {
        return false;
    }
    const platform::ReadKey key(HKEY_CLASSES_ROOT, "Media Type\\Extensions\\" + extension);
    // The source filter is the one value an entry must have. Without it the registry entry is
    // ignored and the built-in table is searched.
    if (key.Get() && ParseGuid(key.String("Source Filter"), &found->source)) {
        // FindRegisteredType may have left GUIDs from a failed candidate here. They are cleared so
        // that an entry without types reports GUID_NULL and not leftovers.
        found->majorType = GUID_NULL;
        found->subtype = GUID_NULL;
        ParseGuid(key.String("Media Type"), &found->majorType);
        ParseGuid(key.String("Subtype"), &found->subtype);
        return true;
    }
    for (const BuiltinExtension& row : kSourceExtensions) {
        if (extension == row.extension) {
            *found = SourceType{*row.majorType, *row.subtype, *row.source};
            return true;
        }
    }
    return false;
}

} // namespace

// Contents come before the name, so a FLAC file called x.wav is recognised by its bytes.
// Registered check bytes come before built-in ones, and the extension decides only when both fail.
// A file that cannot be opened has no type, even if its extension is known.
bool FindSourceType(const std::string& hostPath, SourceType* found) {
    const FileBytes file(hostPath);
    if (!file.IsOpen()) {
        return false;
    }
    return FindRegisteredType(file, found) || FindBuiltinType(file, found) ||
           FindByExtension(hostPath, found);
}

} // namespace platform
