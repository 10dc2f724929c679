/*
 * Asks for a folder, or for a folder and a file name, and hands back one path. The caller's
 * settings reach the widgets only through Prepare, which runs ApplySettings and reloads the folder
 * list from the history, so it must be called again after settings change. Browsing and typing end
 * in the same two fields, and btnOKClick checks them, builds Result and stores the history.
 * Derived classes adapt the preparation and the OK check through the virtual methods.
 */
#include "dataselect/TFileOperationBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/accrecord.h"
#include "core/filedialogs.h"
#include "core/messages.h"
#include "core/sysfolders.h"
#include "core/textroutines.h"
#include "dataselect/datalistrec.h"
#include "dataselect/folderhistory.h"
#include "platform/text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string withoutTrailing(const std::string& p) { return StripTrailingSeparator(p); }
}  // namespace

TFileOperationBox::TFileOperationBox(QWidget* parent) : FormBase(parent, true) {
    setObjectName(QStringLiteral("FileOperationBox"));
    HistoryFolder = SystemDef.IniDir;
    MessageColor = palette().color(QPalette::WindowText);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new controls::TxPlButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->CaptionA().setCaption(QString::fromUtf8(caption));
        b->setFixedSize(s(90), s(28));
        return b;
    };
    lblMain = new QLabel(this);
    lblMain->setWordWrap(true);
    lblFileSelect = new QLabel(LocationCaption, this);
    cmbFileSelect = new QComboBox(this);
    cmbFileSelect->setObjectName(QStringLiteral("cmbFileSelect"));
    cmbFileSelect->setEditable(true);
    cmbFileSelect->setMinimumWidth(s(400));
    cmbFileSelect->view()->setMinimumWidth(s(500));
    btnSansyo = button("btnSansyo", "参照");
    btnHistDelete = button("btnHistDelete", "履歴削除");
    lblFileName = new QLabel(QStringLiteral("ファイル名:"), this);
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    btnOK = button("btnOK", "OK");
    btnCancel = button("btnCancel", "キャンセル");

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(s(12), s(12), s(12), s(12));
    v->addWidget(lblMain);
    v->addWidget(lblFileSelect);
    auto* row = new QHBoxLayout;
    row->addWidget(cmbFileSelect, 1);
    row->addWidget(btnSansyo);
    row->addWidget(btnHistDelete);
    v->addLayout(row);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lblFileName);
    nameRow->addWidget(txtFileName, 1);
    v->addLayout(nameRow);
    v->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    connect(btnSansyo, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TFileOperationBox.btnSansyoClick", [this] { btnSansyoClick(); }); });
    connect(btnHistDelete, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TFileOperationBox.btnHistDeleteClick", [this] { btnHistDeleteClick(); }); });
    // The dialog closes with 1 only when btnOKClick returns true; on false it stays open with the
    // input in place. The call is virtual, so a derived class's check decides here as well.
    connect(btnOK, &controls::TxPlButton::clicked, this, [this] {
        controls::guardHandler("TFileOperationBox.btnOKClick", [this] {
            if (btnOKClick()) done(1);
        });
    });
    connect(btnCancel, &controls::TxPlButton::clicked, this, [this] { done(2); });
    // Enter in the location or the file name is OK, and OK is the next stop after them: the
    // browse and history buttons come after the dialog's answer.
    for (QLineEdit* field : {cmbFileSelect->lineEdit(), txtFileName})
        connect(field, &QLineEdit::returnPressed, this, [this] { btnOK->Click(); });
    setTabOrder(cmbFileSelect, txtFileName);
    setTabOrder(txtFileName, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnSansyo);
    setTabOrder(btnSansyo, btnHistDelete);
    F12Button = btnOK;
    InitPeriodControls();
    Initialized = true;
}

// An empty result means that no history file is used, and the callers test for it before they read
// or write. The section name must be set too, although it is not part of the path.
std::string TFileOperationBox::historyPath() const {
    if (HistoryFolder.empty() || HistoryFile.empty() || HistorySection.empty()) return {};
    return JoinPath(HistoryFolder, HistoryFile);
}

// PositionPending must be cleared after ApplySettings: the override in TFileOperationBoxEx1 still
// reads its earlier value to decide on a resize.
void TFileOperationBox::Prepare(int flag) {
    m_flag = flag;
    ApplySettings();
    PositionPending = false;
}

void TFileOperationBox::SetHints() {
    controls::setControlHint(cmbFileSelect, FolderHint);
    controls::setControlHint(btnSansyo, FolderHint);
    controls::setControlHint(btnHistDelete, QStringLiteral("履歴を削除します。|履歴を削除します。"));
    controls::setControlHint(txtFileName, FileNameHint);
    controls::setControlHint(btnOK, QStringLiteral("処理を確定します。"));
    controls::setControlHint(btnCancel, QStringLiteral("処理をキャンセルします。"));
}

void TFileOperationBox::ApplySettings() {
    SetHints();
    lblFileName->setVisible(fileMode());
    txtFileName->setVisible(fileMode());
    txtFileName->setText(fileMode() ? q(DefaultFileName) : QString());
    btnHistDelete->setVisible(HistoryOn);
    setWindowTitle(Caption);
    lblMain->setText(Message);
    QPalette p = lblMain->palette();
    p.setColor(QPalette::WindowText, MessageColor);
    lblMain->setPalette(p);
    lblFileSelect->setText(LocationCaption);
    cmbFileSelect->clear();
    History.clear();
    const std::string file = historyPath();
    if (!file.empty()) History = folderhistory::Read(file, HistorySection);
    for (const std::string& h : History) cmbFileSelect->addItem(q(h));
    // DefaultFolder goes to the end, and only when the history lacks it. Since entry 0 is then
    // selected, the history wins over the default: history A, B with default C lists A, B, C and
    // shows A, while an empty history shows C.
    if (!DefaultFolder.empty() && std::find(History.begin(), History.end(), DefaultFolder) == History.end())
        cmbFileSelect->addItem(q(DefaultFolder));
    if (cmbFileSelect->count() > 0) cmbFileSelect->setCurrentIndex(0);
}

// Shows a folder in the location box without listing it twice: only a folder that findText does
// not find is inserted, at the top. History itself stays untouched until OK.
void TFileOperationBox::putFolder(const std::string& folder) {
    const QString f = q(folder);
    int at = cmbFileSelect->findText(f);
    if (at < 0) {
        cmbFileSelect->insertItem(0, f);
        at = 0;
    }
    cmbFileSelect->setCurrentIndex(at);
}

void TFileOperationBox::btnSansyoClick() {
    const std::string folder = cmbFileSelect->currentText().toStdString();
    if (fileMode()) {
        const std::string name = TrimZenSpace(txtFileName->text().toStdString());
        // The trailing separator is dropped before the slash is added, so "C:/data/" and "a.txt"
        // give "C:/data/a.txt" without a doubled slash. With no folder the bare name is used.
        const std::string start = folder.empty() ? name : withoutTrailing(folder) + "/" + name;
        std::string filter = "すべてのﾌｧｲﾙ(*.*)|*.*";
        // The caller's own type comes before the all-files entry: FilterText "Text" with
        // DefaultExt "Txt" gives "Text (*.txt)|*.TXT" and then the all-files pair. If either
        // setting is empty, only the all-files pair is offered.
        if (!FilterText.empty() && !DefaultExt.empty())
            filter = FilterText + " (*." + text::asciiLower(DefaultExt) + ")|*." + text::asciiUpper(DefaultExt) + "|" + filter;
        std::string path;
        if (Mode == 0) {
            TOpenDialog d;
            d.Title = "ファイルの選択";
            d.Filter = filter;
            d.InitialDir = DefaultFolder;
            d.DefaultExt = DefaultExt;
            std::error_code ec;
            // A file to open is proposed only if it exists; otherwise the dialog just starts in
            // the typed folder. The error_code overload reports a path that cannot be examined as
            // false instead of throwing.
            if (!name.empty() && std::filesystem::is_regular_file(start, ec))
                d.FileName = start;
            else
                d.InitialDir = folder;
            if (!ExecuteOpenDialog(d, path)) return;
        } else {
            TSaveDialog d;
            d.Title = "名前を付けて保存";
            d.Filter = filter;
            d.InitialDir = DefaultFolder;
            d.DefaultExt = DefaultExt;
            d.FileName = start;
            if (!ExecuteSaveDialog(d, path)) return;
        }
        const std::filesystem::path chosen(path);
        putFolder(chosen.parent_path().string());
        txtFileName->setText(q(chosen.filename().string()));
        return;
    }
    std::string path = folder;
    if (SelectFolder("フォルダの選択", path, true)) putFolder(path);
}

bool TFileOperationBox::btnOKClick() {
    const std::string name = TrimZenSpace(txtFileName->text().toStdString());
    if (fileMode() && name.empty()) {
        ui::showInformation("ファイル名を入力または[参照]ボタンより選択して下さい。\r");
        return false;
    }
    std::string folder = cmbFileSelect->currentText().toStdString();
    std::string checked = folder;
    if (!CheckSaveFolder(checked)) return false;
    // CheckSaveFolder worked on a copy and may have changed it. Comparing with the typed folder
    // plus its delimiter keeps a merely added delimiter from counting as a change; any other
    // difference replaces the folder and is shown in the box.
    if (checked != AddTrailingDelimiter(folder)) {
        folder = checked;
        cmbFileSelect->setEditText(q(folder));
    }
    // In the file modes Result is folder, slash and name; in the folder modes it is the folder as
    // it stands, with or without a trailing separator.
    Result = fileMode() ? withoutTrailing(folder) + "/" + name : folder;
    if (HistoryOn && !historyPath().empty()) {
        // The folder moves to the head before the list is cut, so the one just confirmed is kept
        // and entries at the tail drop out.
        folderhistory::MoveToHead(History, folder);
        if (History.size() > folderhistory::MaxEntries) History.resize(folderhistory::MaxEntries);
        folderhistory::Write(historyPath(), HistorySection, History);
    }
    return true;
}

void TFileOperationBox::btnHistDeleteClick() {
    // It deletes the whole history at once: the question starts on No.
    if (!ui::askYesNo("履歴を削除します。よろしいですか？", false)) return;
    // The text is read before clear(), because clearing an editable combo box empties its edit
    // field too. The folder in use is put back and becomes the only entry of the rewritten
    // history.
    const QString current = cmbFileSelect->currentText();
    cmbFileSelect->clear();
    cmbFileSelect->addItem(current);
    History.clear();
    folderhistory::MoveToHead(History, current.toStdString());
    if (!historyPath().empty()) folderhistory::Write(historyPath(), HistorySection, History);
}

void TFileOperationBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    cmbFileSelect->setFocus();
}
