#pragma once
// TUpPasswordBox: asks for a new password, and for the current one when a password exists. The
// dialog only collects and checks the texts; the caller stores the result. Prepare(current)
// before exec(): an empty current password sets a password, any other changes it.
#include "dataselect/formbase.h"

#include <QString>

class QGroupBox;
class QLabel;

namespace controls {
class TxEdit;
class TxPlButton;
}  // namespace controls

class TUpPasswordBox : public FormBase {
    Q_OBJECT

public:
    explicit TUpPasswordBox(QWidget* parent = nullptr);

    void Prepare(const QString& currentPassword);

    bool ChangeMode = false;
    QString CurrentPassword;
    QString NewPassword;  // the result after OK

    QLabel* Label1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    controls::TxEdit* txtPasswordNow;
    controls::TxEdit* txtPasswordNew1;
    controls::TxEdit* txtPasswordNew2;
    controls::TxPlButton* btnOk;
    controls::TxPlButton* btnCancel;

    // Enter, Backspace, digits and ASCII letters; every other character is dropped.
    static bool acceptsChar(QChar ch);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnOkClick();
};
