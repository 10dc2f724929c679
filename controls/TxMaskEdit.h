#pragma once
// The family's mask edit (the edit mask is the line edit's input mask): the standard control with KeyStyles, so that Enter and the
// arrow keys named there move the focus within the form.
#include "controls/keynavigation.h"

#include <QLineEdit>

namespace controls {

class TxMaskEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TxMaskEdit(QWidget* parent = nullptr);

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
