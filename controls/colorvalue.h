#pragma once
// Colour values as the system stores and passes them: $00BBGGRR, and negative values naming a
// system colour ($80000000 + the windowing system's colour index). Screens keep the stored value
// (owners compare it and write it back) and turn it into a QColor only to paint.
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace controls {

// The system colours the controls name.
namespace syscolor {
inline constexpr std::int32_t Window = static_cast<std::int32_t>(0x80000005u);
inline constexpr std::int32_t WindowText = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t Highlight = static_cast<std::int32_t>(0x8000000Du);
inline constexpr std::int32_t HighlightText = static_cast<std::int32_t>(0x8000000Eu);
inline constexpr std::int32_t BtnFace = static_cast<std::int32_t>(0x8000000Fu);
inline constexpr std::int32_t BtnShadow = static_cast<std::int32_t>(0x80000010u);
inline constexpr std::int32_t GrayText = static_cast<std::int32_t>(0x80000011u);
inline constexpr std::int32_t BtnText = static_cast<std::int32_t>(0x80000012u);
inline constexpr std::int32_t BtnHighlight = static_cast<std::int32_t>(0x80000014u);
}  // namespace syscolor

// The colour to paint for a stored value; system colours come from the palette.
QColor qColorFromColorValue(std::int32_t value, const QPalette& palette = QPalette());

// The stored value of an opaque colour ($00BBGGRR).
std::int32_t colorValueFromRgb(int red, int green, int blue);

}  // namespace controls
