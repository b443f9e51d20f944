// SPDX-License-Identifier: LGPL-2.1-or-later
// The cover picture record.
#include "tools/scrivane-encode/input/PictureRecord.h"

#include "platform/WmContract.h"
#include "platform/WmPictureRecord.h"

namespace scrivane_encode {

namespace {

// Recognises a cover image by its leading bytes and packs it into a front cover record.
// BuildPictureRecord takes the MIME type from ImageMimeType, refuses an image that has none or is
// too large, and only then encodes, so a refused image leaves *record as it was.
wmpicture::Text AsciiText(const std::string& text) {
    return wmpicture::Text(text.begin(), text.end());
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
    // The record's size with no description and no image. Taking it from the limit, instead of
    // adding it to the image's size, keeps the comparison clear of overflow however large the
    // image is.
    const size_t overhead = wmpicture::RecordBytes(mimeType.size(), 0, 0);
    if (image.size() > kMaxLargeAttributeBytes - overhead) {
        *error = "the picture is " + std::to_string(image.size()) +
                 " bytes; with its record it must fit the " + std::to_string(kMaxLargeAttributeBytes) +
                 " bytes a header attribute holds";
        return false;
    }
    const wmpicture::Text mime = AsciiText(mimeType);
    *record = wmpicture::Encode(wmpicture::kFrontCover, mime.data(), mime.size(), nullptr, 0,
                                reinterpret_cast<const BYTE*>(image.data()), static_cast<DWORD>(image.size()));
    return true;
}

} // namespace scrivane_encode
