#pragma once
// Colours as the system stores and passes them: $00BBGGRR, negative values naming a system colour
// ($80000000 + the colour index of the windowing system).
#include "controls/colorvalue.h"

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace controls {

inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clRed = 0x0000FF;
inline constexpr int32_t clBlue = 0xFF0000;
inline constexpr int32_t clPurple = 0x800080;
inline constexpr int32_t clWindowText = syscolor::WindowText;
inline constexpr int32_t clBtnFace = syscolor::BtnFace;
inline constexpr int32_t clGrayText = syscolor::GrayText;

// The colour for a stored value; system colours are taken from the palette.
inline QColor colorFromTColor(int32_t value, const QPalette& palette = QPalette()) {
    return qColorFromColorValue(value, palette);
}

}  // namespace controls
