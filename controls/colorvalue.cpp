/*
 * Converts stored colour numbers to QColor for painting, and red, green and blue to a stored
 * number. Values from zero up are split into bytes, red lowest; negative ones are looked up in the
 * palette by their low byte.
 */
#include "controls/colorvalue.h"

namespace controls {

QColor qColorFromColorValue(std::int32_t value, const QPalette& palette) {
    if (value >= 0) return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    switch (static_cast<std::uint32_t>(value) & 0xFFu) {
    case 5: return palette.color(QPalette::Base);
    case 8: return palette.color(QPalette::WindowText);
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);
    case 16: return palette.color(QPalette::Dark);
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return palette.color(QPalette::ButtonText);
    case 20: return palette.color(QPalette::Light);
    case 21: return palette.color(QPalette::Shadow);
    case 22: return palette.color(QPalette::Midlight);
    default: return palette.color(QPalette::WindowText);
    }
}

std::int32_t colorValueFromRgb(int red, int green, int blue) {
    // Masking keeps a channel from spilling into the next: 256 counts as 0. (255, 128, 0) gives
    // 0x0080FF.
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

}  // namespace controls
