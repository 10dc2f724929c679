/*
 * Turns a stored colour number into a QColor, by unpacking its three bytes or, when it is
 * negative, by a palette lookup.
 */
#include "controls/tcolor.h"

namespace controls {

QColor colorFromTColor(int32_t value, const QPalette& palette) {
    // Red is the lowest byte: 0x0000FF gives (255, 0, 0), 0xFF0000 gives (0, 0, 255).
    if (value >= 0) return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    // Only the low byte selects the colour: 0x8000000F leaves 15, the button face.
    switch (static_cast<uint32_t>(value) & 0xFFu) {
    case 5: return palette.color(QPalette::Base);               // window
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);            // button face
    case 16: return palette.color(QPalette::Dark);              // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 18: return palette.color(QPalette::ButtonText);
    case 20: return palette.color(QPalette::Light);             // button highlight
    case 21: return palette.color(QPalette::Shadow);            // dark shadow
    case 22: return palette.color(QPalette::Midlight);          // 3D light
    default: return palette.color(QPalette::WindowText);
    }
}

}  // namespace controls
