#pragma once
// TLogonBox ("ログイン"): signs an operator on against the system database. The operator picks
// stand-alone or client/server (preset from the settings file), may open the data-server
// settings, and OK connects the system database, runs LOGONUSERTEST and fills SystemDef
// (dataselect/logon.h). The result is OK only when an operator is signed on. For the sister
// applications (AppType 1 to 3) the same dialog asks for the entry password instead.
//
// The wizard creates it with the application as owner, drops it unshown when Initialized is not
// set, else shows it modally; any result but OK ends the program.
#include "dataselect/formbase.h"

#include <QString>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace controls {
class TxEdit;
class TxPlButton;
}  // namespace controls

class TAppIniCreateBox;
class TUpPasswordBox;

class TLogonBox : public FormBase {
    Q_OBJECT

public:
    explicit TLogonBox(QWidget* parent = nullptr);

    bool GroupMode = false;
    bool EntryMode = false;       // AppType 1 to 3
    int EntryCode = 0;            // the entry user of the entry-password mode
    QString EntryPassword;        // its current password
    bool EntryPasswordExists = false;
    bool OfficeKey = false;       // set by the hidden key of application kind 2

    TAppIniCreateBox* AppIniBox;  // the data-server settings, owned
    TUpPasswordBox* UpPasswordBox = nullptr;  // created on first use

    QLabel* Image1;
    QLabel* Image2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QGroupBox* GroupBox1;
    QLabel* lblOpCode;
    controls::TxEdit* txtOpCode;
    QLabel* lblPassword;
    controls::TxEdit* txtPassword;
    QLabel* lblGroupID;
    controls::TxEdit* txtGroupID;
    QGroupBox* GroupBox2;
    QRadioButton* btnSA;
    QRadioButton* btnCS;
    controls::TxPlButton* btnServerSettei;
    controls::TxPlButton* btnUpPassword;
    controls::TxPlButton* OKBtn;
    controls::TxPlButton* CancelBtn;

    // The connection kind of the current choice: 2 in terminal service, else 1 for client/server.
    int CurrentKind() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void modeChanged();
    void OKBtnClick();
    void btnUpPasswordClick();
    void readEntryPassword();
};
