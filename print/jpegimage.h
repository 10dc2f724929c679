#pragma once
// JPEG pictures of "IMAGE" records, decoded with libjpeg (the IJG interface): best quality for
// the printer, best speed for the screen.
#include <QImage>
#include <string>

// The picture as a 24-bit image; a null image and the reason in error when it cannot be read.
QImage DecodeJpeg(const std::string& fileName, bool bestQuality, std::string& error);
