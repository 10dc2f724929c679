#include "controls/kikancell.h"

#include "controls/colorvalue.h"

#include <QMouseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace controls {

KikanCell::KikanCell(int tag, QWidget* parent)
    : QWidget(parent), m_tag(tag), m_color(syscolor::BtnFace), m_fontColor(syscolor::WindowText) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KikanCell::setCaption(const QString& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    update();
}

void KikanCell::setColors(std::int32_t color, std::int32_t fontColor) {
    if (color == m_color && fontColor == m_fontColor) return;
    m_color = color;
    m_fontColor = fontColor;
    update();
}

void KikanCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), qColorFromColorValue(m_color, pal));
    if (m_caption.isEmpty()) return;
    // Narrow cells ("10" in a 14-pixel cell) shrink the caption rather than clip it.
    QFont f = font();
    for (int px = QFontInfo(f).pixelSize(); px > 6 && QFontMetrics(f).horizontalAdvance(m_caption) > width() - 1; --px)
        f.setPixelSize(px - 1);
    p.setFont(f);
    if (isEnabledTo(parentWidget())) {
        p.setPen(qColorFromColorValue(m_fontColor, pal));
        p.drawText(rect(), Qt::AlignCenter, m_caption);
    } else {
        // A cell switched off keeps its caption engraved, as disabled panels draw theirs.
        p.setPen(pal.color(QPalette::Light));
        p.drawText(rect().translated(1, 1), Qt::AlignCenter, m_caption);
        p.setPen(pal.color(QPalette::Dark));
        p.drawText(rect(), Qt::AlignCenter, m_caption);
    }
}

void KikanCell::forward(MouseKind kind, QMouseEvent* event) {
    if (m_handler) m_handler(this, kind, event);
    event->accept();
}

void KikanCell::mousePressEvent(QMouseEvent* event) { forward(MouseKind::Down, event); }
void KikanCell::mouseMoveEvent(QMouseEvent* event) { forward(MouseKind::Move, event); }
void KikanCell::mouseReleaseEvent(QMouseEvent* event) { forward(MouseKind::Up, event); }

void KikanCell::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: the double click first, then the press, as the class
    // library orders them.
    forward(MouseKind::DblClick, event);
    forward(MouseKind::Down, event);
}

}  // namespace controls
