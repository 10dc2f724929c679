/*
 * Draws a push button with a picture and two caption lines, and turns mouse, keyboard and the
 * window's Esc into clicks. Mouse and Space releases, plain Enter and Esc lead to Click, which
 * also hands the modal result to the enclosing dialog; Enter with a shift state, or without
 * m_hasFocus, goes straight to raiseClick. m_pressed links the input handlers to painting, and
 * m_hasFocus governs focus policy, focus frame and dialog keys. Painting writes centred positions
 * back into the picture and m_captionTop. An event filter on the window, renewed on reparenting
 * and show, catches Esc.
 */
#include "controls/TxPlButton.h"

#include "controls/buttonkeys.h"
#include "controls/dpiscale.h"
#include "controls/eventguard.h"
#include "controls/keynavigation.h"
#include "controls/tcolor.h"

#include <QBitmap>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

namespace controls {
namespace {

// Halved to a radius both for the drawn outline and for the mask, so that the two corners match.
constexpr int kRoundDiameter = 10;

// Gives a at y = 0 and b at y = span; span must not be 0. Red from 100 to 200 over a span of 3
// runs 100, 133, 166, 200.
QColor channelStep(const QColor& a, const QColor& b, int y, int span) {
    // Integer steps per channel, as the gradation has always been drawn.
    auto mix = [&](int ca, int cb) { return ca + y * (cb - ca) / span; };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// One pixel of edge: top and left in one colour, bottom and right in the other.
void drawEdgeRing(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.setPen(topLeft);
    // The top and left lines stop one pixel short, so the top right and bottom left corners belong
    // to the second colour.
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

TxPlButton::TxPlButton(QWidget* parent) : QWidget(parent) {
    resize(scaleFrom96(75, parent), scaleFrom96(26, parent));
    setFocusPolicy(Qt::StrongFocus);
    // The standard push buttons of its windows take Enter as this one does.
    installButtonKeys();
    // A new button shows its component name until a caption is given.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        // m_nameCaption remembers the name last shown. While the caption still equals it, a
        // renamed button follows its new name; once another text is set, renaming leaves the
        // caption alone.
        if (m_captionA.Caption().isEmpty() || m_captionA.Caption() == m_nameCaption) {
            m_captionA.setCaption(name);
            m_nameCaption = name;
        }
    });
    watchWindow();
}

TxPlButton::~TxPlButton() {
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

void TxPlButton::setButtonStyle(TxPlButtonStyle style) {
    m_buttonStyle = style;
    // The style decides the widget's mask as well as its frame, so a change between round and
    // square has to renew both.
    updateRegion();
    update();
}

void TxPlButton::setGradation(bool on) {
    m_gradation = on;
    // Switching the gradation off again does not bring the parent's colour back; Color() then
    // answers with the own colour or the palette's button colour.
    if (on) m_parentColor = false;
    update();
}

void TxPlButton::setGradBeginColor(const QColor& color) {
    m_gradBegin = color;
    update();
}

void TxPlButton::setGradEndColor(const QColor& color) {
    m_gradEnd = color;
    update();
}

void TxPlButton::setHasFocus(bool on) {
    m_hasFocus = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QColor TxPlButton::Color() const {
    // The parent's colour is looked up at each call, so a new parent or parent palette shows at
    // the next painting. Without a parent the own colour applies.
    if (m_parentColor && parentWidget()) return parentWidget()->palette().color(QPalette::Window);
    return m_color.isValid() ? m_color : palette().color(QPalette::Button);
}

void TxPlButton::setColor(const QColor& color) {
    m_color = color;
    // Color() would otherwise go on answering with the parent's colour and ignore the one just
    // set.
    m_parentColor = false;
    update();
}

void TxPlButton::setParentColor(bool on) {
    m_parentColor = on;
    update();
}

void TxPlButton::setCaptionA(const TxPlBtnCaption& caption) { m_captionA.assign(caption); }

void TxPlButton::setCaptionLineSpace(int pixels) {
    m_captionLineSpace = pixels;
    update();
}

void TxPlButton::setCaptionTop(int top) {
    m_captionTop = top;
    // With centring left on, the next captionPlacement would overwrite the top just given.
    m_captionVertCenter = false;
    update();
}

void TxPlButton::setCaptionVertCenter(bool on) {
    m_captionVertCenter = on;
    // Switching off needs no repaint: m_captionTop holds the top from the last painting, and
    // captionPlacement works out the same lines from it.
    if (on) update();
}

void TxPlButton::setFlatFrameType(TxPlBtnFrameType type) {
    m_flatFrameType = type;
    update();
}

bool TxPlButton::hasClickHandler() const {
    return isSignalConnected(QMetaMethod::fromSignal(&TxPlButton::clicked));
}

void TxPlButton::Click() {
    if (!isEnabled()) return;
    // Cleared before the handler runs, so that a repaint during it, for instance under a dialog it
    // opens, shows the button up.
    m_pressed = false;
    // The handler may delete the button or close and delete its dialog. Both are watched by
    // guarded pointers and tested again before use.
    QPointer<TxPlButton> self(this);
    QPointer<QDialog> dialog = isWindow() ? nullptr : qobject_cast<QDialog*>(window());
    // Stored before the click so that the handler can read or replace it. With a modal result of
    // 1, a handler that sets the result to 0 keeps the dialog open, because done() below needs a
    // nonzero result.
    if (dialog) dialog->setResult(m_modalResult);
    raiseClick();
    if (self) update();
    // As with a modal form's result: the click handler may still have changed or cleared it.
    if (dialog && dialog->isVisible() && dialog->isModal() && dialog->result() != 0)
        dialog->done(dialog->result());
}

void TxPlButton::raiseClick() {
    guardHandler("TxPlButton.Click", [this] { emit clicked(); });
}

QSize TxPlButton::sizeHint() const { return {scaleFrom96(75, this), scaleFrom96(26, this)}; }

// The font's height, whatever the text, so an empty line measures the same as a filled one.
int TxPlButton::textHeight(const QString&) const { return fontMetrics().height(); }

int TxPlButton::lineX(const TxPlBtnCaption& caption) const {
    const int w = width();
    const int textWidth = fontMetrics().horizontalAdvance(caption.Caption());
    switch (caption.Alignment()) {
    case taLeft: return caption.Left() + 2;
    case taRight: return w - caption.Right() - 2 - textWidth;
    case taEven:
        // Even spacing starts at the left margin, but a single character has no gaps to widen and
        // is centred instead. Counting in UCS-4 makes a surrogate pair one character.
        if (caption.Caption().toUcs4().size() > 1) return caption.Left() + 2;
        [[fallthrough]];
    case taCenter: break;
    }
    return w / 2 - textWidth / 2;
}

// Works out where both lines start, for drawLine to use. Although const, it stores the centred top
// in m_captionTop, so that the caption stays in place when centring is switched off later.
TxPlButton::CaptionPlacement TxPlButton::captionPlacement() const {
    CaptionPlacement c;
    const int h = height();
    const int lineHeight = textHeight(m_captionA.Caption());
    const bool hasA = !m_captionA.Caption().isEmpty();
    const bool hasB = !m_captionB.Caption().isEmpty();
    if (m_captionVertCenter) {
        // With height 40, line height 12 and line space 2, two lines start at (40 - 24 - 2) / 2 =
        // 7 and 21, while caption A alone starts at 14 + 1 = 15.
        c.topA = hasB ? (h - 2 * lineHeight - m_captionLineSpace) / 2 : (h - lineHeight) / 2 + 1;
        m_captionTop = c.topA;
        if (hasA) {
            c.topB = c.topA + lineHeight + m_captionLineSpace;
        } else {
            // Caption B alone is centred by itself; the topA worked out above then has no effect,
            // since drawLine skips an empty caption.
            c.topB = (h - textHeight(m_captionB.Caption())) / 2;
            m_captionTop = c.topB;
        }
    } else {
        c.topA = m_captionTop;
        c.topB = m_captionTop + (hasA ? lineHeight + m_captionLineSpace : 0);
    }
    c.xA = lineX(m_captionA);
    c.xB = lineX(m_captionB);
    return c;
}

// Spreads the characters between the left and right margins. Needs at least two of them, as the
// spare room is divided by the number of gaps; drawLine checks this before calling.
void TxPlButton::drawEvenLine(QPainter& p, const TxPlBtnCaption& caption, int y, int offset) const {
    const QFontMetrics fm = fontMetrics();
    // Characters as characters: a character beyond the basic plane is one, not two halves.
    QStringList chars;
    for (char32_t u : caption.Caption().toUcs4()) chars << QString::fromUcs4(&u, 1);
    const int gaps = static_cast<int>(chars.size()) - 1;
    int textWidth = 0;
    for (const QString& ch : chars) textWidth += fm.horizontalAdvance(ch);
    const int spare = (width() - caption.Left() - caption.Right() - 4) - textWidth;
    // Division truncates toward zero, so the remainder has the sign of the spare room. Spare 11
    // over 3 gaps gives 3 each and rest 2, drawn as 4, 4, 3; spare -5 gives -1 each and rest -2,
    // drawn as -2, -2, -1.
    const int each = spare / gaps;
    int rest = spare % gaps;  // negative when the text is wider than the room
    int x = caption.Left() + 2;
    for (int i = 0; i < chars.size(); ++i) {
        // drawText takes the baseline, so the ascent is added to the top of the line.
        p.drawText(QPoint(x + offset, y + offset + fm.ascent()), chars[i]);
        x += fm.horizontalAdvance(chars[i]);
        if (i < gaps) {
            int gap = each;
            if (rest > 0) { ++gap; --rest; }
            else if (rest < 0) { --gap; ++rest; }
            x += gap;
        }
    }
}

void TxPlButton::drawLine(QPainter& p, const TxPlBtnCaption& caption, int top, int offset) const {
    if (caption.Caption().isEmpty()) return;
    const bool even = caption.Alignment() == taEven && caption.Caption().toUcs4().size() > 1;
    // The even branch takes no dx, which is why the highlight below moves the painter itself for
    // such a line.
    auto draw = [&](int dx, int dy) {
        if (even) drawEvenLine(p, caption, top + dy, offset);
        else p.drawText(QPoint(lineX(caption) + offset + dx, top + offset + dy + fontMetrics().ascent()),
                        caption.Caption());
    };
    if (!isEnabled() && m_hasFocus) {
        // Embossed: highlight one pixel right and down, then shadow at the place.
        p.setPen(palette().color(QPalette::Light));
        if (even) {
            p.save();
            p.translate(1, 1);
            draw(0, 0);
            p.restore();
        } else {
            draw(1, 1);
        }
        p.setPen(palette().color(QPalette::Dark));
        draw(0, 0);
        return;
    }
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : colorFromTColor(clGrayText, palette()));
    draw(0, 0);
}

void TxPlButton::drawFrame(QPainter& p) const {
    const QRect r = rect();
    const QPalette& pal = palette();
    const QColor light = pal.color(QPalette::Midlight), highlight = pal.color(QPalette::Light);
    const QColor shadow = pal.color(QPalette::Dark), dark = pal.color(QPalette::Shadow);
    switch (m_buttonStyle) {
    case bsNormal:
        // The pressed state changes the frame in this style alone; the others show it through the
        // shifted picture and text.
        if (m_pressed) {
            p.setPen(shadow);
            // A one-pixel pen makes drawRect cover one pixel more than the rectangle's width and
            // height, so one is taken off to stay inside the widget.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            drawEdgeRing(p, r, light, dark);
            drawEdgeRing(p, r.adjusted(1, 1, -1, -1), highlight, shadow);
        }
        break;
    case bsFlat:
        switch (m_flatFrameType) {
        case bffFlat:
            p.setPen(shadow);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            break;
        case bffEtched:
            drawEdgeRing(p, r, shadow, highlight);
            drawEdgeRing(p, r.adjusted(1, 1, -1, -1), highlight, shadow);
            break;
        case bffBump:
            drawEdgeRing(p, r, light, dark);
            drawEdgeRing(p, r.adjusted(1, 1, -1, -1), dark, light);
            break;
        }
        break;
    case bsRoundRect:
        p.save();
        // The mask cuts the corners at whole pixels, so the outline is drawn without blended ones.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(colorFromTColor(7697781));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), kRoundDiameter / 2, kRoundDiameter / 2);
        p.restore();
        break;
    case bsFlatNoFrame:
    case bsRoundRectNoFrame:
        break;
    }
}

// Paints from back to front: background, picture, captions, frame, focus frame. The frame comes
// after the picture and captions so that neither can cover it.
void TxPlButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();

    if (m_gradation) {
        // A single row would give channelStep a span of 0 to divide by.
        if (h <= 1) {
            p.fillRect(0, 0, w, h, m_gradBegin);
        } else {
            for (int y = 0; y < h; ++y) {
                p.setPen(channelStep(m_gradBegin, m_gradEnd, y, h - 1));
                p.drawLine(0, y, w - 1, y);
            }
        }
    } else {
        p.fillRect(rect(), Color());
    }

    const int offset = m_pressed && m_hasFocus ? 1 : 0;

    if (m_image.Visible() && m_image.hasPicture()) {
        const QSize ps = m_image.pictureSize();
        int left = m_image.Left(), top = m_image.Top();
        if (m_image.VertCenter()) top = (h - ps.height()) / 2;
        if (m_image.HorzCenter()) left = (w - ps.width()) / 2;
        // Left and Top then report the place really drawn. placeAt asks for no update, which from
        // here would start one painting after another.
        m_image.placeAt(left, top);
        QPixmap pm = m_image.isIcon() ? m_image.icon().pixmap(ps) : m_image.bitmap();
        if (!m_image.isIcon() && m_image.TransParent()) {
            // Automatic transparency: the colour of the lower left pixel is see-through.
            const QImage img = pm.toImage();
            if (!img.isNull()) {
                pm.setMask(QBitmap::fromImage(img.createMaskFromColor(img.pixel(0, img.height() - 1),
                                                                      Qt::MaskInColor)));
            }
            p.drawPixmap(left, top, pm);
        } else {
            if (!isEnabled() && m_hasFocus) {
                QStyleOption opt;
                opt.initFrom(this);
                pm = style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
            }
            p.drawPixmap(left + offset, top + offset, pm);
        }
    }

    p.setFont(font());
    p.setBrush(Qt::NoBrush);
    const CaptionPlacement c = captionPlacement();
    drawLine(p, m_captionA, c.topA, offset);
    drawLine(p, m_captionB, c.topB, offset);

    drawFrame(p);

    if (hasFocus() && m_hasFocus) {
        const bool round = m_buttonStyle == bsRoundRect || m_buttonStyle == bsRoundRectNoFrame;
        QPen pen(round ? colorFromTColor(2105376) : palette().color(QPalette::WindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        if (round) {
            // Covers the pixels from 2 to w - 3, which leaves two free on each side.
            p.drawRoundedRect(QRect(2, 2, w - 5, h - 5), 4, 4);
        } else {
            // A button of 75 by 26 gets a rectangle of 69 by 20 here; a bump frame makes it one
            // pixel larger to the right and bottom, an etched frame one smaller.
            QRect fr = rect().adjusted(3, 3, -3, -3);
            if (m_buttonStyle == bsFlat && m_flatFrameType == bffBump) fr.adjust(0, 0, 1, 1);
            if (m_buttonStyle == bsFlat && m_flatFrameType == bffEtched) fr.adjust(0, 0, -1, -1);
            p.drawRect(fr.adjusted(0, 0, -1, -1));
        }
    }
}

// The mask limits painting and mouse hits alike, so the cut corners belong to what lies behind. It
// is built from the present size and must be renewed after each change of size or style.
void TxPlButton::updateRegion() {
    if (m_buttonStyle == bsRoundRect || m_buttonStyle == bsRoundRectNoFrame) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), kRoundDiameter / 2.0, kRoundDiameter / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        // Without this, a mask from an earlier round style would go on cutting the corners.
        clearMask();
    }
}

void TxPlButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateRegion();
    update();
}

void TxPlButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool noShift = shiftStateEmpty(event->modifiers());
    // The dialog-key step: Enter on the focused button, Esc on the cancel button.
    if ((isEnterKey(key) || (key == Qt::Key_Escape && m_cancel)) && noShift && m_hasFocus) {
        event->accept();
        Click();
        return;
    }
    // Enter with a shift state: the plain click, without handing a result to the dialog.
    if (isEnterKey(key) && isEnabled()) {
        event->accept();
        raiseClick();
        return;
    }
    // Space presses the button down and clicks it when let go, as a mouse click does.
    if (key == Qt::Key_Space && noShift && isEnabled()) {
        event->accept();
        // A held key sends repeats. They are accepted here and passed over in keyReleaseEvent, so
        // one long press gives one click.
        if (!event->isAutoRepeat()) {
            m_pressed = true;
            update();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TxPlButton::keyReleaseEvent(QKeyEvent* event) {
    if (isEnterKey(event->key())) {
        m_pressed = false;
        update();
    }
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_pressed) {
        event->accept();
        // State and repaint are settled before Click, and the handler returns right after it,
        // because the click may delete the button.
        m_pressed = false;
        update();
        Click();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TxPlButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (m_hasFocus) setFocus(Qt::MouseFocusReason);
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void TxPlButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        update();
        // Letting go outside the button lifts it without a click. The position alone decides;
        // m_pressed is not asked.
        if (rect().contains(event->position().toPoint())) {
            event->accept();
            Click();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void TxPlButton::mouseHook(const TxPlMouseEvent& hook) {
    if (!hook) return;
    // A leave event carries neither position nor keys, so pointer, modifiers and buttons are read
    // from the system for both hooks. After a leave, the position can lie outside the button.
    const QPoint pos = mapFromGlobal(QCursor::pos());
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    guardHandler("TxPlButton.MouseEnterLeave", [&] { hook(this, mods, buttons, pos.x(), pos.y()); });
}

void TxPlButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseHook(OnMouseEnter);
    if (QWidget::mouseGrabber() == this) update();
}

void TxPlButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseHook(OnMouseLeave);
    // Also drops a press begun with Space: its release finds m_pressed cleared and does not click.
    m_pressed = false;
    update();
}

void TxPlButton::focusInEvent(QFocusEvent* event) {
    // setFocus() can give the focus even to a widget whose policy is NoFocus; such a button shows
    // no sign of it, as paintEvent tests the same flag.
    if (!m_hasFocus) return;
    QWidget::focusInEvent(event);
    update();
}

void TxPlButton::focusOutEvent(QFocusEvent* event) {
    if (!m_hasFocus) return;
    QWidget::focusOutEvent(event);
    update();
}

void TxPlButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
}

void TxPlButton::watchWindow() {
    // A button that is a window itself has none to watch; its own keyPressEvent sees the key.
    QWidget* w = isWindow() ? nullptr : window();
    if (w == m_watchedWindow) return;
    // The filter leaves the former window first, or Esc pressed there would still click this
    // button after it has moved.
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    if (w) w->installEventFilter(this);
}

bool TxPlButton::event(QEvent* event) {
    // ParentChange reaches the button when it is moved itself. When one of its ancestors moves to
    // another window, the following Show catches up.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
    return QWidget::event(event);
}

bool TxPlButton::eventFilter(QObject* watched, QEvent* event) {
    // Esc that no control of the window took: the cancel button answers it, as the form offers
    // its dialog keys to its controls.
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress && m_cancel && m_hasFocus) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && shiftStateEmpty(key->modifiers()) && isEnabled() && isVisible()) {
            // A focused button has already accepted Esc in keyPressEvent, so the key does not
            // arrive here a second time. Returning true keeps it from the window's own handling,
            // by which a QDialog would reject itself on top of the click.
            key->accept();
            Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace controls
