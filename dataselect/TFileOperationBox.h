#pragma once
// TFileOperationBox: asks for a file or a folder, with a folder box that offers the recently
// used folders (folderhistory), a browse button "参照", a file-name field for the file modes and
// "履歴削除" that clears the history. Created once by its caller: write the settings, Prepare(1),
// exec(); on 1 read Result.
#include "dataselect/formbase.h"

#include <QColor>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace controls {
class TxPlButton;
}

class TFileOperationBox : public FormBase {
    Q_OBJECT

public:
    explicit TFileOperationBox(QWidget* parent = nullptr);

    // Settings.
    std::int32_t Mode = 0;  // 0 an existing file, 1 a file to save, 2 and 3 a folder
    bool HistoryOn = false;
    std::string HistoryFolder;  // starts as SystemDef.IniDir
    std::string HistoryFile, HistorySection;
    QString Caption, Message, LocationCaption = QStringLiteral("保存先の場所:");
    QColor MessageColor;
    std::string DefaultFolder, DefaultFileName;
    QString FolderHint, FileNameHint;
    std::string DefaultExt, FilterText;
    // Result.
    std::string Result;
    std::vector<std::string> History;

    virtual void Prepare(int flag);
    virtual void ApplySettings();
    virtual void SetHints();

    bool fileMode() const { return Mode == 0 || Mode == 1; }
    std::string historyPath() const;

    void btnSansyoClick();
    // True when the dialog may close with 1.
    virtual bool btnOKClick();
    void btnHistDeleteClick();

    QLabel* lblMain;
    QLabel* lblFileSelect;
    QComboBox* cmbFileSelect;
    controls::TxPlButton* btnSansyo;
    controls::TxPlButton* btnHistDelete;
    QLabel* lblFileName;
    QLineEdit* txtFileName;
    controls::TxPlButton* btnOK;
    controls::TxPlButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void putFolder(const std::string& folder);
    int m_flag = 0;
};
