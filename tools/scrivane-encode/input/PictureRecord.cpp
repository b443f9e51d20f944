// The cover picture record.
#include "tools/scrivane-encode/input/PictureRecord.h"

#include <cstdint>

namespace scrivane_encode {

namespace {

const unsigned char kFrontCover = 3;
// IWMHeaderInfo::SetAttribute takes a WORD length.
const size_t kLargestAttribute = 0xFFFF;

void PutUtf16Ascii(const std::string& text, std::vector<unsigned char>* record) {
    for (char c : text) {
        record->push_back(static_cast<unsigned char>(c));
        record->push_back(0);
    }
    record->push_back(0);
    record->push_back(0);
}

} // namespace

std::string ImageMimeType(const std::string& image) {
    if (image.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return "image/jpeg";
    }
    if (image.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
        return "image/png";
    }
    return {};
}

bool BuildPictureRecord(const std::string& image, std::vector<unsigned char>* record, std::string* error) {
    const std::string mimeType = ImageMimeType(image);
    if (mimeType.empty()) {
        *error = "the picture is neither a JPEG nor a PNG image";
        return false;
    }
    const size_t overhead = 1 + 4 + 2 * (mimeType.size() + 1) + 2;
    if (image.size() > kLargestAttribute - overhead) {
        *error = "the picture is " + std::to_string(image.size()) +
                 " bytes; with its record it must fit the " + std::to_string(kLargestAttribute) +
                 " bytes a header attribute holds";
        return false;
    }
    record->clear();
    record->push_back(kFrontCover);
    const uint32_t size = static_cast<uint32_t>(image.size());
    for (int shift = 0; shift < 32; shift += 8) {
        record->push_back(static_cast<unsigned char>(size >> shift));
    }
    PutUtf16Ascii(mimeType, record);
    PutUtf16Ascii("", record); // no description
    record->insert(record->end(), image.begin(), image.end());
    return true;
}

} // namespace scrivane_encode
