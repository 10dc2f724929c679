#pragma once
// TAppIniCreateBox ("データサーバーの設定"): edits the SERVER section of the application settings
// file, and offers the file operations of dataselect/appinifile.h to callers that create it
// without showing it (the start-up writes the default file through WriteAppIni(1)).
#include "dataselect/formbase.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;

namespace controls {
class TxEdit;
class TxPlButton;
}  // namespace controls

class TAppIniCreateBox : public FormBase {
    Q_OBJECT

public:
    explicit TAppIniCreateBox(QWidget* parent = nullptr);

    int ConnectKind = 1;  // the section the dialog shows: SERVER
    QString FailureText;  // the failure text of a start-up check

    bool WriteAppIni(int mode);
    void WriteConnect(int mode);
    int ReadConnect();
    bool ReadConnectSection(int kind);
    bool ReadConnectSettings(int kind);

    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    controls::TxEdit* txtHostName;
    controls::TxPlButton* btnCompShow;
    QComboBox* cmbDrive;
    controls::TxEdit* txtDataPath;
    QLabel* lblUserName;
    controls::TxEdit* txtUserName;
    QLabel* lblPassWord;
    controls::TxEdit* txtPassWord;
    controls::TxPlButton* btnOK;
    controls::TxPlButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnOKClick();
    void btnCompShowClick();
};
