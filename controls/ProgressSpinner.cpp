#include "controls/ProgressSpinner.h"

#include <QPainter>
#include <QtMath>

namespace controls {
namespace {
constexpr int kSpokes = 12;
}

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kSpokes;
        update();
    });
}

void ProgressSpinner::setActive(bool on) {
    if (on == m_timer.isActive()) return;
    if (on) m_timer.start();
    else m_timer.stop();
    update();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side / 2.0 - 1.0;
    const qreal inner = outer * 0.45;
    const qreal pen = qMax<qreal>(2.0, side / 10.0);
    // Greyed with a disabled window, but turning still: a still wheel would look like a hang.
    const QColor base = palette().color(QPalette::Highlight);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke of the current frame is solid; the ones behind it fade.
        const int age = (m_frame - i + kSpokes) % kSpokes;
        QColor c = base;
        c.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
        p.setPen(QPen(c, pen, Qt::SolidLine, Qt::RoundCap));
        const qreal a = 2.0 * M_PI * i / kSpokes - M_PI / 2.0;
        p.drawLine(QPointF(qCos(a) * inner, qSin(a) * inner), QPointF(qCos(a) * outer, qSin(a) * outer));
    }
}

}  // namespace controls
