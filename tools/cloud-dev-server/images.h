#pragma once

#include <string>

#include "codec/result.h"

namespace kb::cloud {

// What the service learns from an uploaded file before it keeps it.
struct CheckedImage {
    std::string contentType;  // from the decoded format, never from the uploader
    std::string extension;
    std::string thumbnailPng;
};

// Longest sides of a thumbnail; smaller images keep their size.
inline constexpr int kThumbnailWidth = 320;
inline constexpr int kThumbnailHeight = 240;

// Decodes the upload and makes its thumbnail; fails when it is not an image we can read.
Result<CheckedImage> checkImage(const std::string& bytes);

}  // namespace kb::cloud
