#pragma once
// The family's push button, painted by itself: one or two caption lines, an optional picture, a
// vertical gradation, several frame styles, a pressed look and a focus rectangle, with the dialog
// behaviour of a standard button: Enter when focused and Esc on the cancel button click it, and a
// click hands ModalResult to the dialog it sits on (a non-zero result ends a modal dialog).
#include "controls/TxPlBtnCaption.h"
#include "controls/TxPlBtnImage.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace controls {

enum TxPlButtonStyle { bsNormal, bsFlat, bsFlatNoFrame, bsRoundRect, bsRoundRectNoFrame };
enum TxPlBtnFrameType { bffFlat, bffEtched, bffBump };

// OnMouseEnter / OnMouseLeave: the shift state read from the keyboard and the cursor position in
// client coordinates.
using TxPlMouseEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers modifiers,
                                          Qt::MouseButtons buttons, int x, int y)>;

class TxPlButton : public QWidget {
    Q_OBJECT

public:
    explicit TxPlButton(QWidget* parent = nullptr);
    ~TxPlButton() override;

    TxPlButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void setButtonStyle(TxPlButtonStyle style);
    bool Cancel() const { return m_cancel; }
    void setCancel(bool on) { m_cancel = on; }
    bool Gradation() const { return m_gradation; }
    void setGradation(bool on);
    QColor GradBeginColor() const { return m_gradBegin; }
    void setGradBeginColor(const QColor& color);
    QColor GradEndColor() const { return m_gradEnd; }
    void setGradEndColor(const QColor& color);
    bool HasFocus() const { return m_hasFocus; }
    void setHasFocus(bool on);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    // The fill colour without gradation (the button face unless set).
    QColor Color() const;
    void setColor(const QColor& color);
    bool ParentColor() const { return m_parentColor; }
    void setParentColor(bool on);

    TxPlBtnImage& Image() { return m_image; }
    const TxPlBtnImage& Image() const { return m_image; }
    void setImage(const TxPlBtnImage& image) { m_image.assign(image); }
    TxPlBtnCaption& CaptionA() { return m_captionA; }
    const TxPlBtnCaption& CaptionA() const { return m_captionA; }
    void setCaptionA(const TxPlBtnCaption& caption);
    TxPlBtnCaption& CaptionB() { return m_captionB; }
    const TxPlBtnCaption& CaptionB() const { return m_captionB; }
    void setCaptionB(const TxPlBtnCaption& caption) { m_captionB.assign(caption); }
    int CaptionLineSpace() const { return m_captionLineSpace; }
    void setCaptionLineSpace(int pixels);
    int CaptionTop() const { return m_captionTop; }
    void setCaptionTop(int top);
    bool CaptionVertCenter() const { return m_captionVertCenter; }
    void setCaptionVertCenter(bool on);
    TxPlBtnFrameType FlatFrameType() const { return m_flatFrameType; }
    void setFlatFrameType(TxPlBtnFrameType type);

    TxPlMouseEvent OnMouseEnter;
    TxPlMouseEvent OnMouseLeave;

    // The click step: hands ModalResult to the dialog, raises clicked(), and ends a modal dialog
    // whose result is then not 0. Does nothing on a disabled button.
    void Click();
    // True when something listens to clicked() (the base form's F12 presses only such a button).
    bool hasClickHandler() const;
    bool isPressed() const { return m_pressed; }

    // Where painting puts the caption lines and the picture (for layouts and tests).
    struct CaptionPlacement {
        int topA = 0, topB = 0;
        int xA = 0, xB = 0;  // left edge of the first character
    };
    CaptionPlacement captionPlacement() const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void raiseClick();
    void updateRegion();
    void watchWindow();
    int textHeight(const QString& text) const;
    int lineX(const TxPlBtnCaption& caption) const;
    void drawLine(class QPainter& p, const TxPlBtnCaption& caption, int top, int offset) const;
    void drawEvenLine(class QPainter& p, const TxPlBtnCaption& caption, int y, int offset) const;
    void drawFrame(class QPainter& p) const;
    void mouseHook(const TxPlMouseEvent& hook);

    TxPlBtnCaption m_captionA{this};
    TxPlBtnCaption m_captionB{this};
    TxPlBtnImage m_image{this};
    TxPlButtonStyle m_buttonStyle = bsNormal;
    TxPlBtnFrameType m_flatFrameType = bffFlat;
    bool m_cancel = false;
    bool m_gradation = true;
    QColor m_gradBegin{255, 255, 255};
    QColor m_gradEnd{192, 192, 192};
    QColor m_color;  // invalid: the palette's button face
    bool m_parentColor = false;
    bool m_hasFocus = true;
    int m_modalResult = 0;
    int m_captionLineSpace = 4;
    mutable int m_captionTop = 0;  // painting stores the centred top, as the caption's owner reads it
    bool m_captionVertCenter = true;
    QString m_nameCaption;  // the name shown while no caption was given
    bool m_pressed = false;
    QPointer<QWidget> m_watchedWindow;
};

}  // namespace controls
