#pragma once
// JPEG pictures of "IMAGE" records, decoded with libjpeg (the IJG interface): best quality for
// the printer, best speed for the screen.
#include <QImage>
#include <string>

// Pictures are outside input: one whose header declares more pixels than this is not decoded.
inline constexpr long long kMaxJpegPixels = 64LL * 1024 * 1024;

// The picture as a 24-bit image; a null image and the reason in error when it cannot be read.
// A picture too large to decode sets tooLarge and gives the bytes it would take in error.
QImage DecodeJpeg(const std::string& fileName, bool bestQuality, std::string& error, bool* tooLarge = nullptr);
