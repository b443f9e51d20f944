// SPDX-License-Identifier: LGPL-2.1-or-later
// The WM/Picture attribute's value: the picture record as the header carries it, built from a JPEG or PNG
// image.
#pragma once

#include <string>
#include <vector>

namespace scrivane_encode {

// The MIME type of an image by its signature: "image/jpeg", "image/png", or empty for anything else.
std::string ImageMimeType(const std::string& image);

// The record of a front cover: picture type 3 (BYTE), the image's size (DWORD, little-endian), the MIME type
// and an empty description (each UTF-16LE with its terminator), then the image's bytes. Every byte lives in
// the record itself, so it survives being copied as an opaque binary value. On failure returns false with
// one sentence: the image is no JPEG or PNG, or the record outgrows the 64 MiB an attribute holds (one beyond
// 64 KB goes to the file through IWMHeaderInfo3).
bool BuildPictureRecord(const std::string& image, std::vector<unsigned char>* record, std::string* error);

} // namespace scrivane_encode
