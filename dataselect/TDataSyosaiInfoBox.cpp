/*
 * Shows the details of one data set, lets the user change its list name and two locks, and can
 * rebuild its database. Prepare reads the public fields that describe the data set (DataFolder,
 * DataFile, Row, ListName and the lock flags), loads Info from the folder and decides what is
 * offered: name editing, status recovery, rebuild. btnOKClick copies the controls back to the
 * fields and closes the dialog without writing to the database itself. The rebuild runs from F7
 * through F1Click and rebuildDatabase, which locks the DATALIST row in the server modes, and then
 * calls Prepare again to show the new state. Prepare must therefore work on a dialog that is
 * already open.
 */
#include "dataselect/TDataSyosaiInfoBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "controls/TxCheckBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "controls/memolines.h"
#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/datarebuild.h"
#include "core/dberror.h"
#include "core/datetext.h"
#include "core/textroutines.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <QEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShowEvent>

#include <algorithm>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
const QString kNone = QStringLiteral("設定なし");

// A missing data module counts as having no rights over all facilities.
bool allFacilities() { return DM && DM->IsAllSisetuKengen(); }

QLabel* valueLabel(QWidget* parent, int x, int y, int w) {
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

bool serverMode() { return ConnectMode == 1 || ConnectMode == 2; }

// An information box, one line to each "\r"-separated piece.
void information(const std::string& text) {
    // The number of lines is fixed by rec.Lines, and pieces beyond it are dropped. With "A\rB" the
    // first pass finds the break at 1 and stores "A", start becomes 2, and the second pass stores
    // "B" and stops because no break is left.
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    std::size_t line = 0, start = 0;
    while (line < rec.Lines.size()) {
        const auto end = text.find('\r', start);
        rec.Lines[line++].Text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    controls::ShowMessageBox2(rec);
}

}  // namespace

// The two codes are read as a pair, since the same codeType means different things under different
// data types: (1,1), (2,1) and (3,1) are three separate kinds. A pair not listed, such as (1,2),
// gives the "not set" text.
QString TDataSyosaiInfoBox::DataKindName(int dataType, int codeType) {
    if (dataType == 1 && codeType == 1) return QStringLiteral("法人");
    if (dataType == 2 && codeType == 1) return QStringLiteral("個人(一般)");
    if (dataType == 2 && codeType == 2) return QStringLiteral("個人(不動産)");
    if (dataType == 3 && codeType == 1) return QStringLiteral("医療法人");
    if (dataType == 2 && codeType == 3) return QStringLiteral("個人(クリニック)");
    if (dataType == 2 && codeType == 4) return QStringLiteral("個人(農業)");
    return kNone;
}

// Builds the controls once and leaves their contents to Prepare. Positions are design units passed
// through s(), while the hint height and key width also depend on the font, so whatever lies below
// the hint is placed from computed values.
TDataSyosaiInfoBox::TDataSyosaiInfoBox(QWidget* parent) : FormBase(parent) {
    setObjectName(QStringLiteral("DataSyosaiInfoBox"));
    setWindowTitle(QStringLiteral("データの詳細情報"));
    auto* manage = new QGroupBox(QStringLiteral("管理情報"), this);
    manage->setGeometry(s(12), s(8), s(536), s(170));
    auto label = [&](QWidget* parent, const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setGeometry(s(x), s(y), s(120), s(20));
    };
    label(manage, "データの場所:", 12, 22);
    txtDataPath = new QPlainTextEdit(manage);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setReadOnly(true);
    txtDataPath->setGeometry(s(130), s(20), s(392), s(40));
    label(manage, "データの状態:", 12, 68);
    lblStatus = new QLabel(manage);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(s(130), s(68), s(150), s(20));
    cboxStatusClear = new controls::TxCheckBox(manage);
    cboxStatusClear->setObjectName(QStringLiteral("cboxStatusClear"));
    cboxStatusClear->setText(QStringLiteral("データの状態を回復する"));
    QPalette red = cboxStatusClear->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    cboxStatusClear->setPalette(red);
    cboxStatusClear->setGeometry(s(290), s(66), s(230), s(22));
    label(manage, "データの更新:", 12, 96);
    cboxDataUpdateLock = new controls::TxCheckBox(manage);
    cboxDataUpdateLock->setObjectName(QStringLiteral("cboxDataUpdateLock"));
    cboxDataUpdateLock->setText(QStringLiteral("禁止する"));
    cboxDataUpdateLock->setGeometry(s(130), s(94), s(120), s(22));
    label(manage, "仕訳の入力:", 12, 122);
    cboxDataReadOnly = new controls::TxCheckBox(manage);
    cboxDataReadOnly->setObjectName(QStringLiteral("cboxDataReadOnly"));
    cboxDataReadOnly->setText(QStringLiteral("禁止する"));
    cboxDataReadOnly->setGeometry(s(130), s(120), s(120), s(22));
    lblDataSeigenMessage = new QLabel(QStringLiteral("現在、オペレータ毎のデータ選択は制限されていません。"), manage);
    lblDataSeigenMessage->setGeometry(s(12), s(146), s(510), s(20));
    QPalette blue = lblDataSeigenMessage->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblDataSeigenMessage->setPalette(blue);
    QFont bold = lblDataSeigenMessage->font();
    bold.setBold(true);
    lblDataSeigenMessage->setFont(bold);
    lblDataSeigenMessage->hide();

    auto* basic = new QGroupBox(QStringLiteral("基本情報"), this);
    basic->setGeometry(s(12), s(184), s(536), s(270));
    const char* names[] = {"コード:", "データ区分:", "会社名:", "フリガナ:", "データリスト名:", "会計年度:",
                           "会計期間:", "担当者:", "部門管理:", "本支店管理:", "仕訳件数:"};
    for (int i = 0; i < 11; ++i) label(basic, names[i], 12, 20 + i * 22);
    const int vx = s(130), vw = s(392);
    // Labels and values share the 22-unit pitch that starts at 20, so row 4 lies at 20 + 4 * 22 =
    // 108. The loop that places the captions uses the same formula, and the two must be changed
    // together.
    auto row = [&](int i) { return s(20 + i * 22); };
    lblCode = valueLabel(basic, vx, row(0), vw);
    lblDataKbn = valueLabel(basic, vx, row(1), vw);
    lblShougou = valueLabel(basic, vx, row(2), vw);
    lblKana = valueLabel(basic, vx, row(3), vw);
    txtListName = new controls::TxEdit(basic);
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setGeometry(vx, row(4) - s(2), s(300), s(22));
    txtListName->setImeMode(controls::imHira);
    lblNendo = valueLabel(basic, vx, row(5), vw);
    lblKikan = valueLabel(basic, vx, row(6), vw);
    lblTanto = valueLabel(basic, vx, row(7), vw);
    lblBumon = valueLabel(basic, vx, row(8), vw);
    lblSiten = valueLabel(basic, vx, row(9), vw);
    lblSiwake = valueLabel(basic, vx, row(10), vw);

    // Below the groups: the hint (three whole lines), OK and Cancel at the right, and the row of
    // function keys along the bottom, each wide enough for "F7:再構築"; the dialog widens when the
    // font needs more than its design width for them.
    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    const int hintHeight = controls::MemoHeightForLines(HintArea, 3);
    const int keyWidth = std::max(s(74), fontMetrics().horizontalAdvance(QStringLiteral("F7:再構築")) + s(14));
    // Seven keys have six gaps of 2 between them. With s() leaving values unchanged, keys of 74
    // need 7 * 74 + 12 = 530 and the design width of 536 wins; from 75 the keys need 537 and the
    // content grows with them.
    const int contentWidth = std::max(s(536), 7 * keyWidth + 6 * s(2));
    // The groups were created at the design width, so they are stretched here to line up with the
    // hint and the key row.
    manage->resize(contentWidth, manage->height());
    basic->resize(contentWidth, basic->height());
    HintArea->setGeometry(s(12), s(460), contentWidth, hintHeight);
    HintMemo = HintArea;
    const int buttonsTop = s(460) + hintHeight + s(8);
    const int keysTop = buttonsTop + s(28) + s(8);
    setFixedSize(contentWidth + s(24), keysTop + s(36) + s(12));
    for (int i = 0; i < 7; ++i) {
        FKeys[i] = new controls::TxPlButton(this);
        FKeys[i]->setObjectName(QStringLiteral("F%1").arg(i + 1));
        FKeys[i]->setFocusPolicy(Qt::NoFocus);
        FKeys[i]->setGeometry(s(12) + i * (keyWidth + s(2)), keysTop, keyWidth, s(36));
        // A local copy of the pointer is captured because the lambda runs long after the loop
        // variable i is gone.
        controls::TxPlButton* key = FKeys[i];
        connect(key, &controls::TxPlButton::clicked, this,
                [this, key] { controls::guardHandler("TDataSyosaiInfoBox.F1Click", [this, key] { F1Click(key); }); });
    }
    xAnimeProgressDialog1 = new controls::TxAnimeProgressDialog(this);
    btnOK = new controls::TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    // OK and Cancel are placed from width(), which is valid here because setFixedSize has already
    // run.
    btnOK->setGeometry(width() - s(12) - s(90) - s(8) - s(90), buttonsTop, s(90), s(28));
    btnCancel = new controls::TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setModalResult(ui::mrCancel);
    btnCancel->setCancel(true);
    btnCancel->setGeometry(width() - s(12) - s(90), buttonsTop, s(90), s(28));
    connect(btnOK, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TDataSyosaiInfoBox.btnOKClick", [this] { btnOKClick(); }); });
    // textEdited fires for typing but not for setText, so putting the shortened text back does not
    // call this handler again. It also means that a name set by Prepare is not cut here.
    connect(txtListName, &QLineEdit::textEdited, this, [this](const QString& t) {
        // The column holds 40 bytes of Shift_JIS.
        const std::string cut = text::cutToBytes(t.toStdString(), 40);
        if (cut != t.toStdString()) txtListName->setText(q(cut));
    });
    F12Button = btnOK;
    InitPeriodControls();
    Initialized = true;
}

// Brings the whole dialog in line with the fields and the folder. It runs before the dialog is
// used and again after a rebuild, so it resets the results (RecoverStatus, Rebuilt) and sets each
// offer again rather than relying on earlier values. The argument is not used.
void TDataSyosaiInfoBox::Prepare(int) {
    dataselect::TDataInfomation service;
    service.ConnectKind = ConnectMode;
    // Info is cleared first, so that when the data file is not found the dialog shows the cleared
    // record and not the values of an earlier call.
    dataselect::TDataInfomation::ClearDataInfoRec(Info);
    const std::string folder = DataFolder.toStdString();
    if (DM->FExist(JoinPath(folder, DataFile), ConnectMode)) service.GetDataInfo(folder, Info);
    const int status = Info.Status;
    // Name editing needs the caller's consent, a status other than 0 and 3, and a company name in
    // the row. It can still be withdrawn below when recovery is offered.
    ListNameEditable = NameEditable == 1 && status != 0 && status != 3 && !Row.SHOUGOU.empty();
    RecoverStatus = 0;
    Rebuilt = 0;
    m_nameComposing = false;
    // Outside the shared list the two row flags must agree: both 0 or both 1 allow a rebuild,
    // while KYOYULOCK 1 with NETDRIVE 0 does not. In the shared list the ShareStatus of the data
    // itself decides. Both cases need a company name in the row.
    RebuildOffered = SharedListMode == 0
                         ? !Row.SHOUGOU.empty() && ((Row.KYOYULOCK == 0 && Row.NETDRIVE == 0) || (Row.KYOYULOCK == 1 && Row.NETDRIVE == 1))
                         : !Row.SHOUGOU.empty() && Info.ShareStatus == 1;
    lblStatus->setText(q(GetDataStatusName(status)));
    const QString appData = QStringLiteral("[%1のデータ]").arg(q(AppInfo.Zaimu.AppTitle));
    QString shown = DataFolder;
    // The replacement is case-sensitive, so the root folder is looked for twice, in upper case and
    // as it is configured. The text box then shows the application's name in its place, while
    // DataFolder keeps the real path.
    shown.replace(q(text::asciiUpper(SystemDef.DataRootDir)), appData, Qt::CaseSensitive);
    shown.replace(q(SystemDef.DataRootDir), appData, Qt::CaseSensitive);
    txtDataPath->setPlainText(shown);

    // Status 2 counts as normal in the server modes but not in mode 0, where it leads to the
    // recovery offer.
    const bool normal = ConnectMode == 0 ? status == 1 : (status == 1 || status == 2);
    if (normal) {
        RecoveryOffered = false;
    } else {
        const std::int32_t group = SystemDef.GroupID * 10000;
        // Recovery is open to a user with rights over all facilities or to the operator whose key
        // is recorded in the data. The group offset is taken off both sides: for group 2, a key of
        // 20005 is compared as 5.
        RecoveryOffered = allFacilities() || Info.OpKey - group == SystemDef.OpKey - group;
    }
    // Recovery and renaming exclude each other: while the status needs recovery, the name stays
    // fixed.
    if (RecoveryOffered) ListNameEditable = false;
    cboxStatusClear->setChecked(false);
    cboxStatusClear->setVisible(RecoveryOffered);
    cboxDataUpdateLock->setChecked(UpdateLock == 1);
    cboxDataReadOnly->setChecked(ReadOnly == 1);

    auto orNone = [](const std::string& v) { return v.empty() ? kNone : q(v); };
    lblCode->setText(orNone(Info.Code));
    lblDataKbn->setText(DataKindName(Info.DataKbn, Info.CodeKbn));
    lblShougou->setText(orNone(Info.Shougou));
    lblKana->setText(orNone(Info.Kana));
    // An empty list name falls back to the company name, so the field starts with something that
    // btnOKClick can accept.
    txtListName->setText(ListName.isEmpty() ? q(Info.Shougou) : ListName);
    lblNendo->setText(Info.Nendo > 0 ? QStringLiteral("%1期").arg(Info.Nendo) : kNone);
    const Date kishu = StrToDateFixed(Info.Kishu), kimatu = StrToDateFixed(Info.Kimatu);
    lblKikan->setText(!kishu.isNull() && !kimatu.isNull() ? q(PeriodTextOf(kishu, kimatu)) : kNone);
    lblTanto->setText(Info.Tanto != 0 ? QString::number(Info.Tanto) : kNone);
    if (Info.Bumon == 1)
        lblBumon->setText(QStringLiteral("損益のみに%1部門設定").arg(Info.BumonCnt));
    else if (Info.Bumon == 2)
        lblBumon->setText(QStringLiteral("全科目に%1部門設定").arg(Info.BumonCnt));
    else
        lblBumon->setText(kNone);
    lblSiten->setText(Info.Siten == 1 ? QStringLiteral("%1支店設定").arg(Info.SitenCnt) : kNone);
    lblSiwake->setText(QStringLiteral("%1件").arg(Info.Siwake));
    // These labels were filled above from Info; for status 3 they are overwritten with dashes, so
    // this block has to come after them.
    if (status == 3) {
        lblKana->setText(QStringLiteral("-"));
        lblBumon->setText(QStringLiteral("-"));
        lblSiten->setText(QStringLiteral("-"));
        lblSiwake->setText(QStringLiteral("-件"));
    }
    // Everything is enabled first and the name field is then set on its own. In the reverse order
    // this loop would enable a name field that must stay locked.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
    txtListName->setEnabled(ListNameEditable);
    QPalette p = txtListName->palette();
    p.setColor(QPalette::Base, ListNameEditable ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
    txtListName->setPalette(p);
    // OK appears when there is a name to edit or a status to recover, and never for status 0 or
    // 10. Without it, changes to the two lock boxes cannot be stored, because btnOKClick is what
    // copies them to the fields.
    btnOK->setVisible((ListNameEditable || RecoveryOffered) && status != 0 && status != 10);
    // Status 10 is not normal, so the recovery box may have been made visible above; it is hidden
    // again here and stays unchecked.
    if (status == 10) cboxStatusClear->hide();

    controls::setControlHint(txtDataPath, DataFolder + QStringLiteral("|データの場所です。\r\n\r\n") + appData +
                                              QStringLiteral("は、\"") + q(SystemDef.DataRootDir) + QStringLiteral("\"です。"));
    controls::setControlHint(cboxStatusClear,
                             QStringLiteral("データ状態を回復します。|「データ処理中にアプリケーションが異常終了した」等でデータが「使用中」になってしまった場合に、この項目にチェックを入れて［OK］を押すと次回よりデータの選択が可能となります。"));
    controls::setControlHint(cboxDataUpdateLock,
                             QStringLiteral("データ更新の許可／禁止を設定します。|この項目にチェックを入れると、「データ選択」画面から古いバージョンのデータ（更新が必要なデータ）の選択を不可にします。\r\n※選択不可データはグレー表示されます。"));
    controls::setControlHint(cboxDataReadOnly,
                             QStringLiteral("仕訳入力の許可／禁止を設定します。|この項目にチェックを入れると、仕訳の入力、訂正及び削除処理を禁止にします。"));
    controls::setControlHint(txtListName,
                             ListNameEditable
                                 ? QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更できます。|「データ選択」画面におけるﾃﾞｰﾀの表示名を変更できます。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。")
                                 : QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名です。|「データ選択」画面におけるﾃﾞｰﾀの表示名です。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。"));
    controls::setControlHint(btnOK, QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    controls::setControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // Comes after RebuildOffered and m_nameComposing have been set, because the F7 caption is made
    // from both.
    setFKeys();
    PositionPending = false;
}

// The caption is more than a label: F1Click refuses to run while F7 shows the bare "F7:". Call
// this after each change of RebuildOffered or m_nameComposing, or the key will act on the old
// state.
void TDataSyosaiInfoBox::setFKeys() {
    for (int i = 0; i < 7; ++i) FKeys[i]->CaptionA().setCaption(QStringLiteral("F%1:").arg(i + 1));
    if (RebuildOffered && !m_nameComposing) FKeys[6]->CaptionA().setCaption(QStringLiteral("F7:再構築"));
}

bool TDataSyosaiInfoBox::eventFilter(QObject* watched, QEvent* event) {
    // The base form watches the application's events. The function keys act on their key-up in
    // whichever control of the dialog has the focus (an edit would keep the key to itself).
    if (event->type() == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(event);
        // The window test keeps keys meant for other windows out, and the auto-repeat test keeps a
        // held key from starting the action again and again. Returning true ends the event here,
        // so it does not go on to the focused control.
        if (w && w->window() == this && !ke->isAutoRepeat() && functionKey(ke)) return true;
    }
    // A composition starting or ending in the list-name field changes what F7 offers.
    if (watched == txtListName && event->type() == QEvent::InputMethod) {
        // A non-empty preedit string means that text is still being composed. The captions are
        // rebuilt only when that state changes, not at each keystroke of the composition.
        const bool composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (composing != m_nameComposing) {
            m_nameComposing = composing;
            setFKeys();
        }
    }
    return FormBase::eventFilter(watched, event);
}

// Focus goes to the name field when it can be edited and otherwise to Cancel, so that a stray
// Enter or Space does not confirm anything.
void TDataSyosaiInfoBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    if (ListNameEditable && txtListName->isEnabled())
        txtListName->setFocus();
    else
        btnCancel->setFocus();
}

bool TDataSyosaiInfoBox::functionKey(QKeyEvent* event) {
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F7) {
        // Qt numbers the function keys in sequence, so the difference is the index: F7 gives 6,
        // the rebuild key. F1 to F6 take the same path and are turned away in F1Click.
        controls::TxPlButton* key = FKeys[event->key() - Qt::Key_F1];
        controls::guardHandler("TDataSyosaiInfoBox.F1Click", [this, key] { F1Click(key); });
        event->accept();
        return true;
    }
    // F8 has no button here; it is consumed so that nothing further handles it.
    if (event->key() == Qt::Key_F8) {
        event->accept();
        return true;
    }
    return false;
}

void TDataSyosaiInfoBox::btnOKClick() {
    // A blank name never closes the dialog. Even when the user accepts the company name, the
    // method returns after filling it in, so the name can be checked and OK pressed again. No
    // field has been changed by then.
    if (TrimZenSpace(txtListName->text().toStdString()).empty()) {
        controls::TMessage2InfoRec rec;
        controls::InitMessage2InfoRec(3, rec);
        rec.Lines[0].Text = "データリスト名が入力されていません。会社名を設定しますか？";
        if (controls::ShowMessageBox2(rec) == ui::mrOk) txtListName->setText(q(Info.Shougou));
        return;
    }
    ListName = txtListName->text();
    // Recovery is requested only if it was offered and ticked; the caller finds the request in
    // this field.
    RecoverStatus = RecoveryOffered && cboxStatusClear->isChecked() ? 1 : 0;
    UpdateLock = cboxDataUpdateLock->isChecked() ? 1 : 0;
    ReadOnly = cboxDataReadOnly->isChecked() ? 1 : 0;
    done(ui::mrOk);
}

// ---------------------------------------------------------------- the rebuild

void TDataSyosaiInfoBox::F1Click(controls::TxPlButton* sender) {
    // Mouse clicks and key releases both end here, so the test on the caption is the one gate that
    // covers them: F7 does nothing when no rebuild is offered or while a name is being composed.
    if (sender != FKeys[6] || FKeys[6]->CaptionA().Caption() == QStringLiteral("F7:")) return;
    const std::string folder = DataFolder.toStdString();
    // Our own attachment counts as well: a database open anywhere is not restored over.
    if (serverMode() && DM->AccDatInConnection(1, SystemDef.HostName, true, folder)) {
        information("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。");
        return;
    }
    controls::TMessage2InfoRec question;
    controls::InitMessage2InfoRec(3, question);
    question.Lines[0].Text = "データの再構築を行いますか？";
    question.Lines[1].Text = "注意１）データサイズによりデータ再構築に時間がかかる場合があります。再構築中にコンピュータの電源は切らないで下さい。";
    if (Info.Status == 10) question.Lines[2].Text = "注意２）破損データの場合はデータ再構築が適正に行われない場合があります。";
    if (controls::ShowMessageBox2(question) != ui::mrOk) return;
    if (!rebuildDatabase()) return;
    information("データの再構築は適正に行われました。");
    // Prepare sets Rebuilt to 0, so the flag has to be set after it. In the reverse order the
    // caller would not learn of the rebuild.
    Prepare(1);
    Rebuilt = 1;
}

// Rebuilds under a progress display and returns true only if both the rebuild and the status
// update that follows succeed. Standard exceptions are caught inside, so the unlocking and the
// closing of the progress display below still run after a failure.
bool TDataSyosaiInfoBox::rebuildDatabase() {
    const std::string folder = DataFolder.toStdString();
    const bool wasVisible = isVisible();
    xAnimeProgressDialog1->setCaption(QStringLiteral("再構築中"));
    xAnimeProgressDialog1->setInfoLabel(QStringLiteral("再構築中、しばらくお待ちください…"));
    xAnimeProgressDialog1->setAviFile(q(JoinPath(SystemDef.ProgramDir, "progress.avi")));
    xAnimeProgressDialog1->setCancelBtnShow(false);
    xAnimeProgressDialog1->Show(this);

    // In the server modes the row is locked while the file is rebuilt, unless it was locked before.
    const bool lockRow = serverMode() && Row.DATALOCK < 1;
    bool result = false;
    try {
        // The lock value is the operator key without the group offset: key 20005 in group 2 is
        // written as 5.
        if (lockRow) setRowLock(SystemDef.OpKey - SystemDef.GroupID * 10000);
        TDataRebuildRequest request;
        request.DataFolder = folder;
        request.OnTemporaryCopy = SharedListMode == 1 && RebuildOffered;
        result = RebuildDataSetDatabase(request);
        if (result) {
            dataselect::TDataInfomation service;
            service.ConnectKind = ConnectMode;
            // Done only after a successful rebuild; status 1 is the one that Prepare treats as
            // normal in every mode. If this call throws, the catch turns the result back to false.
            service.SetDataStatus(folder, 1);
        }
    } catch (const std::exception&) {
        // The file work puts the data set back itself; what raised here came before or after it.
        result = false;
        xAnimeProgressDialog1->PlayAnime(false);
        information("データ再構築の処理に失敗しました。");
    }
    if (lockRow) {
        // Releasing has its own try, so that a database error is reported but neither changes the
        // result of the rebuild nor leaves the progress display open.
        try {
            setRowLock(0);
        } catch (const db::Error& e) {
            HandleDbError(e, "TDataSyosaiInfoBox.F1Click", "データリストの更新に失敗しました。");
        }
    }
    activateWindow();
    xAnimeProgressDialog1->Close();
    if (wasVisible) show();
    return result;
}

// Sets the lock for a non-zero opCode and releases it for 0, writing the holder in YOBI1 or
// blanking it in the same update, so the two columns stay in step. Row in memory is not changed; a
// second rebuild from the same dialog therefore tests the DATALOCK value that the dialog was
// given.
void TDataSyosaiInfoBox::setRowLock(std::int32_t opCode) {
    db::TransactionGuard guard(DM->IBTransactionDEF);
    // The rebuild's lock names this copy's connection (FreeAbandonedDataLocks): a killed rebuild
    // leaves no lock for good.
    const std::string holder = opCode != 0 ? DM->DataLockHolder() : std::string();
    db::Statement sql(DM->IBTransactionDEF, "UPDATE DATALIST SET DATALOCK=:DATALOCK,YOBI1=:YOBI1 WHERE REC=:REC");
    sql.setInt("DATALOCK", opCode);
    sql.setString("YOBI1", holder);
    sql.setInt("REC", Row.REC);
    sql.execute();
    guard.commit();
}
