#pragma once
// The waiting animation of the progress window, painted here: a ring of spokes whose bright spoke
// turns every 100 ms. It stands in for the clip the window used to play, so no file is needed.
#include <QTimer>
#include <QWidget>

namespace controls {

class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(QWidget* parent = nullptr);

    void setActive(bool on);
    bool isActive() const { return m_timer.isActive(); }
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

}  // namespace controls
