#pragma once
// TEdit512: the print library's single-line edit: alignment, where the caret goes on entry,
// Enter and the arrow keys of KeyStyles moving to the next or previous control, the text as an
// integer or a currency value, and the reading typed through the input method.
#include "controls/ZelmarEditLib.h"
#include "controls/kanareading.h"

#include <QLineEdit>
#include <cstdint>
#include <string>

enum TCursorPos { cpAllSel, cpLeft, cpRight };
enum TKeyEdit3D { bsNone3D, bsSingle3D };

class TEdit512 : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit512(QWidget* owner = nullptr);

    Qt::Alignment Alignment() const { return alignment(); }
    void setAlignmentStyle(Qt::Alignment a) { setAlignment(a | Qt::AlignVCenter); }
    TKeyEdit3D KeyEdit3D() const { return m_3d; }
    void setKeyEdit3D(TKeyEdit3D v);
    controls::TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(controls::TKeyStyles v) { m_keyStyles = v; }
    TCursorPos CursorPos() const { return m_cursorPos; }
    void setCursorPos(TCursorPos v) { m_cursorPos = v; }

    // The text as an integer (0 when it is not a whole number); writing 0 leaves the text.
    std::int32_t Long() const;
    void setLong(std::int32_t v);
    // The text as a currency value (scaled by 10000; 0 when it is not a number); writing 0
    // leaves the text.
    std::int64_t Curr() const;
    void setCurr(std::int64_t v);
    // The reading collected while typing, as half-width katakana.
    std::string kana();
    void setKana(const std::string& v);
    bool KanaSw = false;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    bool event(QEvent* e) override;

private:
    void moveFocus(bool next);

    TKeyEdit3D m_3d = bsNone3D;
    controls::TKeyStyles m_keyStyles = controls::defaultKeyStyles;
    TCursorPos m_cursorPos = cpAllSel;
    controls::ReadingCapture m_kana;
};
