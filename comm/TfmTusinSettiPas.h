#pragma once
// TfmTusinSettiPas ("削除"): the password confirmation before a cloud-share area's data are
// deleted or its in-use mark is released. The caller sets Label2 to the slot's password (and,
// for a release, the captions), runs it modally and goes on only on modal result 1.
#include "controls/TBSDI.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace controls {
class TxEdit;
class TxPlButton;
}  // namespace controls

class TfmTusinSettiPas : public controls::TBSDI {
    Q_OBJECT

public:
    explicit TfmTusinSettiPas(QWidget* parent = nullptr);

    // The release variant: caption "解除" and its check-box and hint texts.
    void SetReleaseTexts();

    QCheckBox* CheckBox1;
    QLabel* Label16;
    controls::TxEdit* txtConPasswd;
    QLabel* Label1;
    QLabel* Label2;  // hidden: the password to match
    QLabel* Label3;
    QPlainTextEdit* HintArea;
    controls::TxPlButton* btnOK;
    controls::TxPlButton* ESC;

    void btnOKClick();
    void txtConPasswdExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int s(int v) const;
};
