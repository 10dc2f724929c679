/*
 * Asks how a report is to be output and carries the answers in PrintRec. The caller sets the Show
 * flags, texts and PrintRec, then calls Prepare, which loads the style's colours and the
 * remembered options into the controls. OK, Preview and Copy share one path that writes the
 * controls back to PrintRec, saves the options and leaves a ResultCode telling which button was
 * used. Without a PrintRec the dialog still opens and closes, but nothing is loaded or stored.
 */
#include "print/TPrintDlgBox.h"

#include "controls/TInputDlgBox.h"
#include "core/messages.h"
#include "platform/text.h"
#include "print/TPrnColorSetBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Each text holds a short hint, a bar and a longer hint. The literals are UTF-8 bytes, hence the
// conversion.
void hint(QWidget* w, const char* text) { controls::setControlHint(w, QString::fromUtf8(text)); }
}  // namespace

TPrintDlgBox::TPrintDlgBox(QWidget* owner) : controls::TBSDI(owner, controls::bsDialog) {
    setObjectName(QStringLiteral("PrintDlgBox"));
    MenuNotify = false;
    AllowWithOtherProcesses = false;
    SaveFormSize = false;
    setWindowTitle(QStringLiteral("科目情報の印刷"));
    resize(420, 300);
    lblMain = new QLabel(QStringLiteral("メッセージ"), this);
    lblMain->setGeometry(16, 12, 390, 36);
    lblMain->setWordWrap(true);
    lblColor = new QLabel(QStringLiteral("色指定:"), this);
    lblColor->setGeometry(16, 56, 70, 22);
    // Being the common parent of both radio buttons, the group box makes them exclude each other.
    grpColor = new QGroupBox(this);
    grpColor->setGeometry(90, 50, 220, 34);
    btnMono = new QRadioButton(QStringLiteral("白黒印刷"), grpColor);
    btnMono->setGeometry(8, 6, 100, 22);
    btnMono->setChecked(true);
    btnColor = new QRadioButton(QStringLiteral("カラー印刷"), grpColor);
    btnColor->setGeometry(110, 6, 105, 22);
    btnColorSelect = new QPushButton(QStringLiteral("色選択"), this);
    btnColorSelect->setGeometry(318, 54, 80, 26);
    lblStartPage = new QLabel(QStringLiteral("開始ﾍﾟｰｼﾞ:"), this);
    lblStartPage->setGeometry(16, 92, 70, 22);
    txtStartPage = new QLineEdit(QStringLiteral("1"), this);
    txtStartPage->setGeometry(90, 92, 60, 22);
    txtStartPage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtStartPage->setAttribute(Qt::WA_InputMethodEnabled, false);
    chkBoth = new QCheckBox(QStringLiteral("両面印刷用に余白を調整する"), this);
    chkBoth->setGeometry(16, 122, 300, 22);
    HintMemo = new QPlainTextEdit(this);
    HintMemo->setObjectName(QStringLiteral("HintArea"));
    HintMemo->setReadOnly(true);
    HintMemo->setFocusPolicy(Qt::NoFocus);
    HintMemo->setGeometry(16, 150, 388, 60);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("ButtonRow"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    btnPreview = new QPushButton(QStringLiteral("プレビュー"), row);
    btnCopy = new QPushButton(QStringLiteral("コピー"), row);
    btnOK = new QPushButton(QStringLiteral("OK"), row);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), row);
    lay->addStretch(1);
    // With autoDefault off, a focused button does not take over as the default, so Enter in the
    // start page field still means OK.
    for (QPushButton* b : {btnPreview, btnCopy, btnOK, btnCancel}) {
        b->setAutoDefault(false);
        lay->addWidget(b);
    }
    btnOK->setDefault(true);
    row->setGeometry(16, 220, 388, 30);
    // The number passed becomes ResultCode: 1 for OK, 2 for preview, 3 for copy. All three close
    // the dialog with mrOk, so the caller needs ResultCode to tell them apart.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(1); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnOKClick(2); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnOKClick(3); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnColorSelect, &QPushButton::clicked, this, [this] { btnColorSelectClick(); });
    Initialized = true;
}

TPrintDlgBox::~TPrintDlgBox() = default;

// The hints and settings are applied first and PositionPending is cleared last, since
// ApplySettings reads it to decide whether to set the height.
void TPrintDlgBox::Prepare(int mode) {
    PrepareMode = mode;
    SetHints();
    ApplySettings();
    PositionPending = false;
}

void TPrintDlgBox::ApplySettings() {
    // Stays 0 when the user cancels, as btnCancelClick does not touch it.
    ResultCode = 0;
    setWindowTitle(CaptionText);
    lblMain->setText(MessageText);
    // An invalid colour keeps the label's present text colour.
    if (MessageColor.isValid()) {
        QPalette p = lblMain->palette();
        p.setColor(QPalette::WindowText, MessageColor);
        lblMain->setPalette(p);
    }
    lblColor->setVisible(ShowColor);
    grpColor->setVisible(ShowColor);
    btnColorSelect->setVisible(ShowColor);
    lblStartPage->setVisible(ShowStartPage);
    txtStartPage->setVisible(ShowStartPage);
    chkBoth->setVisible(ShowBoth);
    btnPreview->setVisible(ShowPreview);
    btnCopy->setVisible(ShowCopy);
    if (PositionPending) {
        // The later resize wins: with colour and start page both shown, the height goes to 250 and
        // then ends at 300. The width is kept.
        if (ShowColor) resize(width(), 250);
        if (ShowStartPage || ShowBoth) resize(width(), 300);
    }
    // Shows what follows the first bar, so "a|b" gives "b" and a text without a bar gives an empty
    // area.
    if (!HintText.isEmpty()) HintMemo->setPlainText(HintText.section('|', 1));
    GetStyleColorRec();
    SaveRestoreOptions("Fukugen");
}

void TPrintDlgBox::SetHints() {
    hint(btnMono, "白黒で印刷する場合に選択します。|白黒で印刷する場合に選択します。");
    hint(btnColor, "色付きで印刷する場合に選択します。|色付きで印刷する場合に選択します。\r\n「色選択」ﾎﾞﾀﾝを押すと好みの色に変更できます。");
    hint(btnColorSelect, "「色選択」画面を開きます。|「色選択」画面を開きます。\r\n「ｶﾗｰ印刷」を行う場合の色を指定します。");
    hint(txtStartPage, "1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。|1ﾍﾟｰｼﾞ目のﾍﾟｰｼﾞ番号を指定します。");
    hint(chkBoth,
         "偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。|偶数ﾍﾟｰｼﾞの余白を右側に取る場合にﾁｪｯｸします。\r\n"
         "両面への印刷は「印刷」ﾎﾞﾀﾝ押下後に表示する「印刷」画面で「ﾌﾟﾛﾊﾟﾃｨ」ﾎﾞﾀﾝを押して設定します。");
    hint(btnPreview, "帳票の印刷ｲﾒｰｼﾞを画面に表示します。|帳票の印刷ｲﾒｰｼﾞを画面に表示します。");
    hint(btnCopy,
         "帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。|帳票の情報をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。\r\n"
         "ｺﾋﾟｰした情報はﾜｰﾌﾟﾛｿﾌﾄ、表計算ｿﾌﾄで貼り付けられます。");
    hint(btnOK, "帳票を印刷します。|帳票を印刷します。");
    hint(btnCancel, "印刷を取り止めます。|印刷を取り止めます。");
}

// "Hozon" writes the record's choices to OptionText, "Fukugen" reads them back into record and
// controls; case does not matter and any other action does nothing.
void TPrintDlgBox::SaveRestoreOptions(const std::string& action) {
    if (!PrintRec) return;
    std::string a = text::asciiUpper(action);
    if (a == "HOZON") {
        // The list is rebuilt from nothing, so an option whose control is hidden or switched off
        // drops out of the saved text. Colour and both-sides chosen give C010=1 and C020=1.
        OptionList.clear();
        if (ShowColor && PrintRec->ColorMode == 1) OptionList.push_back("C010=1");
        if (ShowBoth && PrintRec->Both) OptionList.push_back("C020=1");
        PrintRec->OptionText = OptionTextOf(OptionList);
    } else if (a == "FUKUGEN") {
        OptionList = OptionLines(PrintRec->OptionText);
        // Restoring only switches options on. If the entry is absent, ColorMode and the radio
        // buttons stay as they were.
        if (ShowColor && OptionValue(OptionList, "C010") == "1") {
            PrintRec->ColorMode = 1;
            btnColor->setChecked(true);
        }
        if (ShowBoth && OptionValue(OptionList, "C020") == "1") {
            PrintRec->Both = true;
            chkBoth->setChecked(true);
        }
    }
}

// The record must be filled before "Hozon" runs, because the options are saved from PrintRec and
// not from the controls.
void TPrintDlgBox::btnOKClick(int result) {
    if (PrintRec) {
        PrintRec->ColorMode = btnColor->isChecked() ? 1 : 0;
        bool ok = false;
        int n = txtStartPage->text().trimmed().toInt(&ok);
        // Text that is not a number, an empty field and 0 all become page 1; "12" gives 12.
        PrintRec->StartPage = !ok ? 1 : (n == 0 ? 1 : n);
        PrintRec->Both = chkBoth->isChecked();
    }
    SaveRestoreOptions("Hozon");
    ResultCode = result;
    done(ui::mrOk);
}

void TPrintDlgBox::btnCancelClick() { done(ui::mrCancel); }

void TPrintDlgBox::btnColorSelectClick() {
    if (!PrintRec) return;
    TPrnColorSetBox box(this);
    // The box works on copies of the four colours, so cancelling it leaves PrintRec unchanged.
    box.StyleColor = UseStyleColor;
    box.SetLineColor1(PrintRec->LineColor1);
    box.SetLineColor2(PrintRec->LineColor2);
    box.SetNetColor1(PrintRec->NetColor1);
    box.SetNetColor2(PrintRec->NetColor2);
    box.SetFormPosition(0, 0, 0, 0, 2);
    box.Prepare(1);
    if (box.exec() == ui::mrOk) {
        PrintRec->LineColor1 = box.LineColor1;
        PrintRec->LineColor2 = box.LineColor2;
        PrintRec->NetColor1 = box.NetColor1;
        PrintRec->NetColor2 = box.NetColor2;
        // Stores the colours under the style at once, so they remain even if this dialog is then
        // cancelled.
        PutStyleColorRec();
    }
}

void TPrintDlgBox::SetStyleName(const std::string& style) { StyleKey = StyleKeyOf(StylePrefix, style); }

void TPrintDlgBox::GetStyleColorRec() {
    // Colours are tied to a style only when UseStyleColor is set and the record names a style;
    // otherwise the record keeps its own. StyleKey is worked out afresh before each use, so a
    // changed StyleName is followed. The call needs its leading "::" because this member hides the
    // free function of the same name.
    if (!UseStyleColor || !PrintRec || PrintRec->StyleName.empty()) return;
    SetStyleName(PrintRec->StyleName);
    ::GetStyleColorRec(StyleKey, *PrintRec);
}

void TPrintDlgBox::PutStyleColorRec() {
    if (!UseStyleColor || !PrintRec || PrintRec->StyleName.empty()) return;
    SetStyleName(PrintRec->StyleName);
    ::PutStyleColorRec(StyleKey, *PrintRec);
}

void TPrintDlgBox::showEvent(QShowEvent* e) {
    controls::TBSDI::showEvent(e);
    // Set after the base class has handled the event, so that OK has the focus each time the
    // dialog appears.
    btnOK->setFocus();
}

void TPrintDlgBox::done(int r) {
    // the style is saved on every close
    if (!m_saved) {
        // Set only while the close is under way: a nested done call does not save again, and the
        // reset after the base call lets the next showing save once more.
        m_saved = true;
        PutStyleColorRec();
    }
    controls::TBSDI::done(r);
    m_saved = false;
}
