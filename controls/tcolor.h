#pragma once
// Colours as the system stores and passes them: $00BBGGRR, negative values naming a system colour
// ($80000000 + the colour index of the windowing system).
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace controls {

inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clRed = 0x0000FF;
inline constexpr int32_t clBlue = 0xFF0000;
inline constexpr int32_t clPurple = 0x800080;
inline constexpr int32_t clWindowText = static_cast<int32_t>(0x80000008u);
inline constexpr int32_t clBtnFace = static_cast<int32_t>(0x8000000Fu);
inline constexpr int32_t clGrayText = static_cast<int32_t>(0x80000011u);

// The colour for a stored value; system colours are taken from the palette.
QColor colorFromTColor(int32_t value, const QPalette& palette = QPalette());

}  // namespace controls
