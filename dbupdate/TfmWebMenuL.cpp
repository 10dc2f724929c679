/*
 * Shows the operators found by the logon query in a small read-only grid and tells the caller
 * whether there are any. The constructor loads the list, and showEvent either fills the grid from
 * it or, when the load found nothing or failed, closes the form again. A modal Execute answers
 * from the size of the list and not from how the dialog was closed. Parameters have to be set
 * before the form is shown.
 */
#include "dbupdate/TfmWebMenuL.h"

#include "controls/TxPlButton.h"
#include "controls/menucallproc.h"
#include "core/accrecord.h"
#include "core/messages.h"
#include "core/sysutils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>

#include <charconv>

namespace {

// The value holds red in its lowest byte, then green, then blue: 0x0000FF gives pure red and
// 0xFF0000 pure blue.
QColor colourOf(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

TfmWebMenuL::TfmWebMenuL(QWidget* parent) : controls::TBSDI(parent, controls::bsDialog) {
    setObjectName(QStringLiteral("fmWebMenuL"));
    setWindowTitle(QStringLiteral("ログインユーザー"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto s = [this](int v) { return ScaleByPPI(v, PixelsPerInch(), 96); };
    setFixedSize(s(357), s(361));

    PerfectGrid1 = new QTableWidget(0, 3, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("コード"), QStringLiteral("オペレータ名")});
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    PerfectGrid1->setColumnWidth(0, s(50));
    PerfectGrid1->setColumnWidth(1, s(70));
    PerfectGrid1->setColumnWidth(2, s(154));
    PerfectGrid1->setGeometry(s(8), s(8), s(341), s(220));
    // A stored colour of 0 counts as not set and falls back to white for the cells or light grey
    // for the header, so black cannot be chosen through these settings.
    QString sheet = QStringLiteral("QTableWidget { background: %1; gridline-color: rgb(128,128,128); }"
                                   "QHeaderView::section { background: %2; }")
                        .arg(colourOf(SystemDef.ClientColor ? SystemDef.ClientColor : 0xFFFFFF).name(),
                             colourOf(SystemDef.ColHeaderColor ? SystemDef.ColHeaderColor : 0xDBDBDB).name());
    PerfectGrid1->setStyleSheet(sheet);

    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("HintMemo"));
    memo->setReadOnly(true);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setPlainText(QStringLiteral("他のオペレーターがゼルマー財務を利用中のため、バ\n"
                                      "ージョンアップができません。\n"
                                      "他のオペレータの利用がない状態で、管理者権限に\n"
                                      "て、バージョンアップを実行してください。\n"));
    memo->setGeometry(s(8), s(236), s(341), s(80));
    HintMemo = memo;

    auto button = [&](const char* name, const QString& caption, int x) {
        auto* b = new controls::TxPlButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->CaptionA().setCaption(caption);
        b->setGeometry(s(x), s(324), s(100), s(28));
        return b;
    };
    ESC = button("ESC", QStringLiteral("ESC:ｷｬﾝｾﾙ"), 8);
    F1 = button("F1", QStringLiteral("F1:ヘルプ"), 112);
    F12 = button("F12", QStringLiteral("F12:閉じる"), 249);
    // The two buttons are hidden but must exist, since the key handler passes F1 on as a sender.
    ESC->hide();
    F1->hide();
    F12Button = F12;
    connect(F12, &controls::TxPlButton::clicked, this, [this] { F1Click(F12); });

    try {
        // The cancel value is only a note at this point: the window is not shown yet, so showEvent
        // reads it later and does the closing.
        if (!LoadLogonOperators(Operators)) m_modalResult = ui::mrCancel;
    } catch (...) {
        // reported by the load; the form still opens empty
        m_modalResult = ui::mrCancel;
    }
    // Set even when the load failed, so Execute still opens the form and lets it close itself.
    Initialized = true;
}

TfmWebMenuL::~TfmWebMenuL() = default;

void TfmWebMenuL::SetParams(const std::vector<std::string>& params) {
    Params = params;
    const std::string type = SyoriParamValue(params, "SyoriType");
    std::int32_t v = -1;
    auto [p, ec] = std::from_chars(type.data(), type.data() + type.size(), v);
    // The whole text has to be a number: "3" is accepted, while "3a" stops at the letter and is
    // rejected like an empty value. Rejected or negative input leaves SyoriType as it was.
    if (type.empty() || ec != std::errc() || p != type.data() + type.size()) v = -1;
    if (v >= 0) SyoriType = v;
    const std::string style = SyoriParamValue(params, "FormStyle");
    if (style == "2" || style.empty() || style == "0" || style == "1") return;  // a dialog here
    // Reached only for a style other than empty, 0, 1 or 2. Qt hides a visible window when its
    // flags change, which is why this belongs before the first show.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TfmWebMenuL::Prepare(int flag) {
    // Only the low eight bits are kept, so 256 would be stored as 0.
    PrepareValue = static_cast<std::uint8_t>(flag);
    PositionPending = false;
}

int TfmWebMenuL::Execute(bool modal) {
    // The non-modal form returns 1 at once, without looking at the operator count.
    if (!modal) {
        show();
        return 1;
    }
    // The menu is asked only when a callback is installed and other processes are not allowed. A
    // positive answer brings the warning in place of the list, yet the return value still reports
    // whether operators were found.
    if (!AllowWithOtherProcesses && MenuCallProc && MenuCallProc(10, nullptr) > 0) {
        ui::MessageRequest m;
        m.kind = ui::MsgKind::Warning;
        m.text = "メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。";
        m.buttons = ui::MsgButtons::Custom;
        m.customButtons = {{"はい", ui::mrYes}};
        ui::showMessage(m);
        return Count() > 0 ? 1 : 0;
    }
    if (Initialized) {
        SetFormPosition(0, 0, 0, 0, 3);
        Prepare(1);
        exec();
    } else {
        ShowInitializeError(windowTitle());
    }
    return Count() > 0 ? 1 : 0;
}

void TfmWebMenuL::F1Click(QObject* sender) {
    // Buttons and keys share this handler and only F12 closes the form; a call with F1 does
    // nothing.
    if (sender == F12) done(ui::mrOk);
}

void TfmWebMenuL::showEvent(QShowEvent* event) {
    controls::TBSDI::showEvent(event);
    if (m_modalResult == ui::mrCancel) {
        // Nobody else is signed on: the form closes right after it is shown.
        QTimer::singleShot(0, this, [this] { done(ui::mrCancel); });
        return;
    }
    // The rows are rebuilt on each show. The grid owns the items and deletes those that setItem
    // replaces.
    PerfectGrid1->setRowCount(Count());
    for (int i = 0; i < Count(); ++i) {
        auto cell = [&](int col, const QString& text, Qt::Alignment align) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(align | Qt::AlignVCenter);
            PerfectGrid1->setItem(i, col, item);
        };
        // The first column is a running number from 1, not the operator's code.
        cell(0, QString::number(i + 1), Qt::AlignHCenter);
        cell(1, QString::number(Operators[i].OpCode), Qt::AlignLeft);
        cell(2, QString::fromStdString(Operators[i].OpName), Qt::AlignLeft);
    }
}

void TfmWebMenuL::closeEvent(QCloseEvent* event) {
    controls::TBSDI::closeEvent(event);
    // Set after the base handler, because a dialog's normal close handling stores a rejected
    // result that this has to replace.
    setResult(Count() > 0 ? ui::mrOk : ui::mrCancel);
}

// Esc does nothing here; the dialog would otherwise close on its press.
void TfmWebMenuL::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    controls::TBSDI::keyPressEvent(event);
}

// Keys act on release. ESCClick has an empty body, so Escape is only consumed, and F12 is the key
// that closes the form.
void TfmWebMenuL::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        ESCClick();
        event->accept();
        return;
    case Qt::Key_F1:
        F1Click(F1);
        return;
    case Qt::Key_F12:
        F1Click(F12);
        event->accept();
        return;
    default:
        controls::TBSDI::keyReleaseEvent(event);
    }
}

// Call this before the form is requested by its name.
void RegisterWebMenuLForm() { RegisterSyoriForm<TfmWebMenuL>("WebMenuL"); }
