#pragma once
// What the family's edits share beyond the focus keys: text alignment, the input-method mode, the
// character that a key press types, the roads by which text is pasted, and which focus changes
// count as entering or leaving a control.
#include <QChar>
#include <QtGlobal>
#include <cstdint>

class QEvent;
class QKeyEvent;
class QWidget;

namespace controls {

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
Qt::Alignment qtAlignment(TAlignment alignment);

// The edit's 3-D frame switch (bsSingle: sunken 3-D frame, bsNone: flat).
enum class TBorderStyle : uint8_t { bsNone, bsSingle };

// The input-method modes in the class library's numbering. This platform can only switch the
// input method off for a control (imDisable) or leave it on; the other modes all leave it on.
enum TImeMode : uint8_t {
    imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese, imSHanguel,
    imHanguel,
};
void applyImeMode(QWidget* widget, TImeMode mode);

// The character that a key press types, as the key-press step sees it: Backspace 8, Tab 9,
// Enter 13, Esc 27, Ctrl with a letter its control code (Ctrl+V is 22), otherwise the key's
// text; none (a null QChar) for a key that types nothing.
QChar keyCharOf(const QKeyEvent* event);

// True for an event that would paste or open the context menu: the paste keys, the right mouse
// button, the middle button (which pastes the selection here), the context-menu request and a
// drop.
bool isPasteRoute(const QEvent* event);

// Focus changes that only come from another window or a drop-down list opening: a control is
// neither entered nor left by them.
bool isWindowFocusReason(int reason);

}  // namespace controls
