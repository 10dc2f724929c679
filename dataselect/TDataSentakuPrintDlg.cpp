/*
 * Runs the print dialog of the data list and prints the list as chosen there. PrintDataSentakuList
 * fills a print record and the dialog's fields, calls Prepare and shows the dialog; with result
 * code 1 or 2 it hands the rows, the record and the orientation to a TPrDataList. The dialog works
 * on the caller's record through the PrintRec pointer, and the orientation is kept in that
 * record's option text as entry P010. Orientation, the two radio buttons and P010 are forms of one
 * choice, so a change to one must reach the others.
 */
#include "dataselect/TDataSentakuPrintDlg.h"

#include "controls/TInputDlgBox.h"
#include "core/messages.h"
#include "dataselect/datalistprint.h"
#include "platform/text.h"
#include "print/printvocab.h"

#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

TDataSentakuPrintDlg::TDataSentakuPrintDlg(QWidget* owner) : TPrintDlgBox(owner) {
    setObjectName(QStringLiteral("DataSentakuPrintDlg"));
    auto* l = new QLabel(QStringLiteral("用紙向き:"), this);
    l->setGeometry(16, 92, 70, 22);
    grpYousi = new QGroupBox(this);
    grpYousi->setGeometry(90, 84, 160, 34);
    btnYousiTate = new QRadioButton(QStringLiteral("縦"), grpYousi);
    btnYousiTate->setGeometry(8, 6, 60, 22);
    btnYousiTate->setChecked(true);
    btnYousiYoko = new QRadioButton(QStringLiteral("横"), grpYousi);
    btnYousiYoko->setGeometry(80, 6, 60, 22);
}

void TDataSentakuPrintDlg::Prepare(int mode) {
    ShowColor = false;
    ShowStartPage = false;
    ShowBoth = false;
    TPrintDlgBox::Prepare(mode);
}

// Portrait is set as the starting state, and the restore then replaces it with what the print
// record holds, so the restore has to stay last.
void TDataSentakuPrintDlg::ApplySettings() {
    UseStyleColor = true;
    TPrintDlgBox::ApplySettings();
    Orientation = 0;
    btnYousiTate->setChecked(true);
    SaveRestoreOptions("Fukugen");
}

void TDataSentakuPrintDlg::SetHints() {
    TPrintDlgBox::SetHints();
    const QString yousi = QStringLiteral(
        "印刷帳票の用紙の向きを選択します。|印刷帳票の用紙の向きを選択します。\r\n[横]を選択したときに限り、帳票上にコード情報を出力します。");
    controls::setControlHint(btnYousiTate, yousi);
    controls::setControlHint(btnYousiYoko, yousi);
    const QString pv = QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。");
    for (QWidget* w : std::initializer_list<QPushButton*>{btnPreview, btnOK, btnCancel})
        controls::setControlHint(w, pv);
}

void TDataSentakuPrintDlg::SaveRestoreOptions(const std::string& action) {
    const std::string a = text::asciiUpper(action);
    // The entry is added after the base save and the record's text is then rebuilt from the whole
    // list; landscape is stored as "P010=1".
    if (a == "HOZON") {
        TPrintDlgBox::SaveRestoreOptions(action);
        OptionList.push_back("P010=" + std::to_string(Orientation));
        if (PrintRec) PrintRec->OptionText = OptionTextOf(OptionList);
    } else if (a == "FUKUGEN") {
        // the base restore fills the option list; the orientation is read from it
        if (PrintRec) OptionList = OptionLines(PrintRec->OptionText);
        // Landscape needs exactly 1: a stored 0 or 2 leaves the portrait button checked and
        // Orientation at 0.
        int v = FieldInt(OptionValue(OptionList, "P010"), 0);
        btnYousiTate->setChecked(true);
        if (v == 1) btnYousiYoko->setChecked(true);
        Orientation = v == 1 ? 1 : 0;
    } else {
        TPrintDlgBox::SaveRestoreOptions(action);
    }
}

void TDataSentakuPrintDlg::btnOKClick(int result) {
    // Read from the buttons before the base call, because a save made during that call writes
    // Orientation into P010.
    Orientation = btnYousiYoko->isChecked() ? 1 : 0;
    // the base saves its options and sets the result; the orientation follows it
    TPrintDlgBox::btnOKClick(result);
}

int PrintDataSentakuList(QWidget* owner, const TDataSentakuRecArray& rows, const TDataSentakuRecDispArray& shown,
                         bool shared) {
    TDefaultPrintRec rec;
    TDataSentakuPrintDlg dlg(owner);
    TPrintDlgBox::InitPrintRec(rec);
    rec.StyleName = "DataSentakuList";
    dlg.UseStyleColor = false;
    // The dialog keeps a pointer, so rec is declared before dlg and outlives it.
    dlg.PrintRec = &rec;
    dlg.CaptionText = shared ? QStringLiteral("共有データリストの印刷") : QStringLiteral("データリストの印刷");
    dlg.MessageText = shared ? QStringLiteral("共有データリストを印刷します。") : QStringLiteral("データリストを印刷します。");
    dlg.MessageColor = dlg.palette().color(QPalette::WindowText);
    dlg.HintText = QStringLiteral(
        "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。|"
        "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");
    dlg.ShowPreview = true;
    dlg.ShowCopy = false;
    dlg.Prepare(1);
    if (dlg.exec() != ui::mrOk) return 0;
    // Codes 1 and 2 go on to Print, as true and false; another code is returned with nothing
    // printed.
    if (dlg.ResultCode != 1 && dlg.ResultCode != 2) return dlg.ResultCode;
    TPrDataList list;
    list.SharedList = shared ? 1 : 0;
    list.PrintRec = rec;
    list.Rows = rows;
    list.DispRows = shown;
    list.Orientation = dlg.Orientation;
    list.Print(dlg.ResultCode == 1);
    return dlg.ResultCode;
}
