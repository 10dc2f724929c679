#pragma once
// One cell of a period-range panel: a flat child panel with a centred caption in the colours its
// panel gives it. Its mouse events go to the panel, which owns the selection.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QMouseEvent;

namespace controls {

class KikanCell : public QWidget {
public:
    enum class MouseKind { Down, Move, Up, DblClick };
    using MouseHandler = std::function<void(KikanCell* cell, MouseKind kind, QMouseEvent* event)>;

    KikanCell(int tag, QWidget* parent);

    // The cell's index on its panel (0-based).
    int Tag() const { return m_tag; }

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Colour values ($00BBGGRR or a system colour).
    std::int32_t Color() const { return m_color; }
    std::int32_t FontColor() const { return m_fontColor; }
    void setColors(std::int32_t color, std::int32_t fontColor);

    void setMouseHandler(MouseHandler handler) { m_handler = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void forward(MouseKind kind, QMouseEvent* event);

    int m_tag;
    QString m_caption;
    std::int32_t m_color;
    std::int32_t m_fontColor;
    MouseHandler m_handler;
};

}  // namespace controls
