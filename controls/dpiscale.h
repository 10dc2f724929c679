#pragma once
// Sizes of the forms are designed at 96 pixels per inch; on screen they follow the screen's
// logical pixels per inch.
class QWidget;

namespace controls {

// Logical pixels per inch of the screen the widget is on (the primary screen when it has none;
// 96 when there is no screen at all).
int screenPpi(const QWidget* widget = nullptr);

// value × ppi ÷ 96, truncated; unchanged at 96.
int scaleFrom96(int value, int ppi);
inline int scaleFrom96(int value, const QWidget* widget) { return scaleFrom96(value, screenPpi(widget)); }

}  // namespace controls
