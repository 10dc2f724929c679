#pragma once
// The family's radio button: the standard control with KeyStyles, so that Enter and the
// arrow keys named there move the focus within the form.
#include "controls/keynavigation.h"

#include <QRadioButton>

namespace controls {

class TxRadioButton : public QRadioButton {
    Q_OBJECT

public:
    explicit TxRadioButton(QWidget* parent = nullptr);

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles);

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKeyStyles m_keyStyles = defaultKeyStyles;
};

}  // namespace controls
