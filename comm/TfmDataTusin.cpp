/*
 * Runs the data communication dialog: a grid of slots on the relay server, a hint memo and
 * function keys, all working on one shared state, Run. SetParams must set the type before Prepare,
 * because the type decides the captions, the layout and what each key does. Prepare fills the grid
 * for most types, while types 1, 2 and 25 wait for the window's activation. Focusing a row stores
 * it in Run.CurrentRow and sets the keys that fit it; F1Click then leads to help, release,
 * deletion, transfer or the choice of an area. Closing passes through done, which reconnects the
 * company data first.
 */
#include "comm/TfmDataTusin.h"

#include "comm/TfmTusinSettiPas.h"
#include "comm/relayrequests.h"
#include "comm/tusinrun.h"
#include "comm/tusinslots.h"
#include "comm/tusincompany.h"
#include "comm/tusindatalist.h"
#include "comm/tusintransfer.h"
#include "controls/TMessageBox.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "controls/TxPlButton.h"
#include "controls/colorvalue.h"
#include "controls/dpiscale.h"
#include "controls/eventguard.h"
#include "controls/memolines.h"
#include "core/accrecord.h"
#include "core/helppage.h"
#include "core/messages.h"
#include "core/textroutines.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor colour(std::int32_t value) { return controls::qColorFromColorValue(value); }

constexpr int kNoRow = 32700;  // what the grid reports without a focused row

}  // namespace

// The sizes in this form are written for 96 dpi and pass through here, so a bare number in a
// setGeometry call would be wrong on a scaled screen.
int TfmDataTusin::s(int v) const { return controls::scaleFrom96(v, this); }

// Members are initialised in the order the class declares them, so Run has to be declared before
// m_run and m_layoutPtr before m_layout: the second of each pair reads the first.
TfmDataTusin::TfmDataTusin(QWidget* parent)
    : TBSDI(parent, controls::bsDialog),
      Run(*new TTusinRun),
      m_run(&Run),
      m_layoutPtr(std::make_unique<TSlotListLayout>()),
      m_layout(*m_layoutPtr) {
    setObjectName(QStringLiteral("fmDataTusin"));
    setWindowTitle(QStringLiteral("データ通信"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    WriteHistory = true;
    MenuNotify = false;
    AllowWithOtherProcesses = false;
    SaveFormSize = false;
    // A first size only; the height is set again below once the height of the hint memo is known.
    setFixedSize(s(989), s(397));

    Relay = std::make_unique<comm::RelayRequests>(comm::LoadRelaySettings());

    pnlClient = new QWidget(this);
    pnlClient->setGeometry(0, 0, s(989), s(269));
    Label1 = new QLabel(QStringLiteral("中継サーバー情報"), pnlClient);
    Label1->setGeometry(s(16), s(4), s(300), s(18));
    PerfectGrid1 = new QTableWidget(0, 8, pnlClient);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->setGeometry(s(16), s(24), s(956), s(240));
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // Colours of the operator's display settings (0: not loaded, the style's own are kept).
    QPalette pal = PerfectGrid1->palette();
    if (SystemDef.ClientColor1 != 0) pal.setColor(QPalette::Base, colour(SystemDef.ClientColor1));
    PerfectGrid1->setPalette(pal);
    // 0 is the value of settings not loaded yet: the header keeps the style's colour then.
    if (SystemDef.ColHeaderColor != 0)
        PerfectGrid1->horizontalHeader()->setStyleSheet(
            QStringLiteral("QHeaderView::section { background-color: %1; border: 1px solid #808080; }")
                .arg(colour(SystemDef.ColHeaderColor).name()));
    // Columns for the empty grid, until ShowSlotList puts the layout of the type in their place.
    m_layout.Columns = InitialSlotColumns();
    applyColumns(m_layout);
    // Qt passes -1 for "no cell", hence the two tests. The old row is reset before the new one is
    // coloured: on a move within one row both numbers are equal, and the other order would wipe
    // the highlight.
    connect(PerfectGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        controls::guardHandler("TfmDataTusin.PerfectGrid1CellFocus", [&] {
            if (previous >= 0) cellLostFocus(previous);
            if (row >= 0) cellGotFocus(row);
        });
    });

    pnlBottom = new QWidget(this);
    HintArea = new QPlainTextEdit(pnlBottom);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    // Inert like the disabled panel it stands on, but drawn in the ordinary text colour.
    HintArea->setTextInteractionFlags(Qt::NoTextInteraction);
    // The hints of the layouts have up to four lines: the memo shows four whole lines of its
    // font, the keys stand below it, and the panel (and the screen) grow when they need to.
    const int hintHeight = controls::MemoHeightForLines(HintArea, 4);
    HintArea->setGeometry(s(16), s(6), s(956), hintHeight);
    HintMemo = nullptr;  // the hint of the layout, not of the focused control
    // At 96 dpi a memo of 80 pixels puts the keys at max(84, 6 + 80 + 8) = 94 and makes the panel
    // max(128, 94 + 26 + 12) = 132 high, so the form is 269 + 132 = 401. Up to a memo of 70 the
    // minimums hold and the form keeps its 397.
    const int keysTop = std::max(s(84), s(6) + hintHeight + s(8));
    const int bottomHeight = std::max(s(128), keysTop + s(26) + s(12));
    pnlBottom->setGeometry(0, s(269), s(989), bottomHeight);
    setFixedSize(s(989), s(269) + bottomHeight);

    auto key = [&](const char* name, int x) {
        auto* b = new controls::TxPlButton(pnlBottom);
        b->setObjectName(QString::fromLatin1(name));
        // Without a focus of their own the keys leave the keyboard and the current row with the
        // grid when they are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(s(x), keysTop, s(90), s(26));
        return b;
    };
    ESC = key("ESC", 16);
    // F[0] is F1. Each key is 90 wide with a gap of 6, so F1 stands at 112 and F8 at 784; F12 at
    // 882 ends at 972, flush with the right edge of the grid.
    for (int i = 0; i < 8; ++i) F[i] = key(("F" + std::to_string(i + 1)).c_str(), 112 + i * 96);
    F12 = key("F12", 882);
    for (int i = 5; i < 8; ++i) F[i]->hide();  // F6, F7, F8
    connect(ESC, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TfmDataTusin.ESCClick", [this] { ESCClick(ESC); }); });
    for (auto* b : F)
        connect(b, &controls::TxPlButton::clicked, this,
                [this, b] { controls::guardHandler("TfmDataTusin.F1Click", [this, b] { F1Click(b); }); });
    connect(F12, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TfmDataTusin.F1Click", [this] { F1Click(F12); }); });

    xAnimeProgressDialog1 = new controls::TxAnimeProgressDialog(this);
    MessageBox = new controls::TMessageBox(this);

    // These callbacks let the transfer code work the screen without knowing this class. They hold
    // this, so they must not be called once the dialog is gone.
    Run.ProgressLabel = [this](const std::string& text) { xAnimeProgressDialog1->setInfoLabel(q(text)); };
    Run.CloseProgress = [this] { xAnimeProgressDialog1->Close(); };
    Run.SetTopmost = [this](bool on) {
        if (!isVisible()) return;
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    };
    // Shows the dialog again only while it is modal; one that is hidden and not modal stays
    // hidden.
    Run.ShowScreen = [this] {
        if (isHidden() && isModal()) show();
    };
    Run.AskAgreement = [this](const TTusinAgreement& a) { return agree(a); };
    Relay->closeProgress = [this] { xAnimeProgressDialog1->Close(); };

    SetFKeyCaptions();
    InitPeriodControls();
    // Set last, because showEvent closes a dialog that does not have it.
    Initialized = true;
}

// Defaulted here and not in the header, since deleting what the unique_ptr members hold needs the
// complete types included above.
TfmDataTusin::~TfmDataTusin() = default;

void TfmDataTusin::applyColumns(const TSlotListLayout& layout) {
    const auto& columns = layout.Columns;
    QStringList headers;
    for (const auto& c : columns) headers << q(c.Header);
    PerfectGrid1->setColumnCount(static_cast<int>(columns.size()));
    PerfectGrid1->setHorizontalHeaderLabels(headers);
    // The data name takes the room the other columns leave, so the last column stays whole
    // beside the vertical scroll bar.
    QHeaderView* header = PerfectGrid1->horizontalHeader();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        // A Left column is stretched, and Qt ignores a set width for such a section; its Width
        // then matters only for the test against 0 below.
        header->setSectionResizeMode(i, columns[i].Left ? QHeaderView::Stretch : QHeaderView::Interactive);
        PerfectGrid1->setColumnWidth(i, s(columns[i].Width));
        // A column of width 0 is hidden and not left out, so the column numbers stay fixed;
        // releaseArea and chooseArea address cells by number.
        PerfectGrid1->setColumnHidden(i, columns[i].Width == 0);
    }
}

// Only the result 1 counts as agreement; however else the box is closed, the answer is a refusal.
bool TfmDataTusin::agree(const TTusinAgreement& a) {
    MessageBox->Kind = 2;
    MessageBox->Caption = q(a.Caption);
    MessageBox->MainText = q(a.MainText);
    MessageBox->MainColor = Qt::red;
    QStringList lines;
    for (const auto& l : a.Details) lines << q(l);
    MessageBox->SetDetailLines(lines);
    MessageBox->AgreeCaption = q(a.AgreeCaption);
    MessageBox->Position = a.CentreOnScreen ? 4 : 7;
    MessageBox->Prepare(1);
    return MessageBox->exec() == 1;
}

// ---- ISyoriForm ----

void TfmDataTusin::SetParams(const std::vector<std::string>& params) {
    Params = params;
    // A missing or non-numeric type leaves the one set before (an entry point may have set it).
    const std::string type = SyoriParamValue(params, "SyoriType");
    // stoi throws on an empty, non-numeric or too large text, and the length test rejects a tail:
    // "25" gives 25, while "25x" uses two of three characters and gives -1. A negative number is
    // ignored in the same way.
    int value = -1;
    try {
        std::size_t used = 0;
        value = std::stoi(type, &used);
        if (used != type.size()) value = -1;
    } catch (const std::exception&) {
        value = -1;
    }
    if (value >= 0) Run.SyoriType = value;
    // Worked out on each call, also when the type was left alone, so the name always fits the type
    // in force: type 25 gives cpacc.fbk, type 2 DataBackupFile.
    Run.BackupFileName = Run.SyoriType >= 21 ? "cpacc.fbk" : DataBackupFile;
}

// ---- Operations ----

void TfmDataTusin::Prepare(int) {
    const int type = Run.SyoriType;
    if (type == 2) {
        MenuNotify = false;
        SystemDef.DataListText.clear();
    }
    // These three types get their list in formActivate, through OpenServerInfo; type 26 is filled
    // here although it shares the area choice with 25.
    if (type != 1 && type != 2 && type != 25) ShowSlotList();
    PositionPending = false;
}

void TfmDataTusin::SetFKeyCaptions() {
    // Ten captions are needed: 0 is ESC, 1 to 8 are F1 to F8 and 9 is F12. A caption that is only
    // the key's name and a colon, such as "F1:", marks ESC or F1 as having no function, and their
    // handlers test for it.
    const auto captions = FKeyCaptions(Run.SyoriType);
    ESC->CaptionA().setCaption(q(captions[0]));
    for (int i = 0; i < 8; ++i) F[i]->CaptionA().setCaption(q(captions[i + 1]));
    F12->CaptionA().setCaption(q(captions[9]));
}

// The :: is needed here and in the next methods: the member hides the free function of the same
// name.
int TfmDataTusin::GetDataListRecord() { return ::GetDataListRecord(Run); }

// The index must not be negative, as the cast would turn -1, which FocusedRow returns without a
// row, into a huge number.
bool TfmDataTusin::UpdateDataListRecord(int index) { return ::UpdateDataListRecord(Run, static_cast<std::size_t>(index)); }

std::uint8_t TfmDataTusin::ConnectCompanyData(std::uint8_t automatic) {
    return ::ConnectCompanyData(Run, automatic, ReleaseOnClose);
}

std::uint8_t TfmDataTusin::DisconnectCompanyData() { return ::DisconnectCompanyData(Run); }

void TfmDataTusin::ShowSlotList() {
    // Without a record the grid, the title and the keys stay as they were.
    if (GetDataListRecord() == 0) return;
    m_layout = SlotListLayout(Run.SyoriType, Relay->serverInfo(), AccInf.CLOUD_LINE, SystemDef.ActiveColor,
                              SystemDef.ClientColor2);
    if (!m_layout.Applies) return;
    setCursor(Qt::WaitCursor);
    m_highlightRow = -1;
    // Signals are held back while the rows are replaced; otherwise cellGotFocus and cellLostFocus
    // would run on rows that are gone or only half filled.
    PerfectGrid1->blockSignals(true);
    PerfectGrid1->setRowCount(0);
    applyColumns(m_layout);
    if (m_layout.ClearLabel) Label1->clear();
    if (!m_layout.Caption.empty()) setWindowTitle(q(m_layout.Caption));
    F12->setVisible(m_layout.F12Visible);
    HintArea->setPlainText(q(m_layout.Hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QPalette pal = PerfectGrid1->palette();
    // The two colours have different "not set" values: 0 is a real colour (black) for the
    // background, which only a negative value leaves alone, while the odd rows need a value above
    // 0 and are not set apart without it.
    if (m_layout.BackColor >= 0) pal.setColor(QPalette::Base, colour(m_layout.BackColor));
    if (m_layout.OddRowBackColor > 0) pal.setColor(QPalette::AlternateBase, colour(m_layout.OddRowBackColor));
    PerfectGrid1->setAlternatingRowColors(m_layout.OddRowBackColor > 0);
    PerfectGrid1->setPalette(pal);
    if (!m_layout.HelpPage.empty()) HelpPage = m_layout.HelpPage;
    CurrentAreaName = m_layout.CurrentAreaName;
    PerfectGrid1->setRowCount(static_cast<int>(m_layout.Rows.size()));
    for (int r = 0; r < static_cast<int>(m_layout.Rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(m_layout.Rows[r].size()); ++c) {
            auto* item = new QTableWidgetItem(q(m_layout.Rows[r][c]));
            // A row may have more cells than there are columns described; the extra ones are
            // centred and not looked up past the end.
            const bool left = c < static_cast<int>(m_layout.Columns.size()) && m_layout.Columns[c].Left;
            item->setTextAlignment((left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
            PerfectGrid1->setItem(r, c, item);
        }
    }
    PerfectGrid1->blockSignals(false);
    // Done after the signals are back on, so that cellGotFocus runs, stores the row in Run and
    // sets F4 and F5 for the slot.
    if (m_layout.Cloud && PerfectGrid1->rowCount() > 0) {
        PerfectGrid1->setCurrentCell(m_layout.FocusRow, m_layout.FocusColumn);
    }
    unsetCursor();
}

int TfmDataTusin::FocusedRow() const {
    const int row = PerfectGrid1->currentRow();
    return row < 0 ? -1 : row;
}

void TfmDataTusin::cellGotFocus(int row) {
    // Rows can have gone since the event was raised, so the number is checked against the present
    // count before any cell is touched.
    if (row == kNoRow || row >= PerfectGrid1->rowCount()) return;
    m_highlightRow = row;
    for (int c = 0; c < PerfectGrid1->columnCount(); ++c)
        if (auto* item = PerfectGrid1->item(row, c)) {
            if (SystemDef.ActiveColor != 0) item->setForeground(colour(SystemDef.ActiveColor));
            item->setFont(font());
        }
    Run.CurrentRow = row;
    // Status "2" is a slot in use, which F4 can release; "1" is one not in use, which F5 can
    // delete. Any other status turns both keys off. The limit of 10 keeps the index within the
    // slots.
    if (m_layout.Cloud && row < 10) {
        const std::string& status = Relay->serverInfo().Slots[row].UseStatus;
        F[4]->setEnabled(status == "1");
        F[3]->setEnabled(status == "2");
    }
    SetFKeyCaptions();
}

void TfmDataTusin::cellLostFocus(int row) {
    if (row >= PerfectGrid1->rowCount()) return;
    for (int c = 0; c < PerfectGrid1->columnCount(); ++c)
        if (auto* item = PerfectGrid1->item(row, c)) {
            item->setForeground(PerfectGrid1->palette().color(QPalette::Text));
            item->setFont(PerfectGrid1->font());
        }
}

// The buttons and the keyboard both come here, told apart by the sender. F2, F3 and the hidden F6
// to F8 have no branch and only refresh the captions.
void TfmDataTusin::F1Click(controls::TxPlButton* sender) {
    const int type = Run.SyoriType;
    if (sender == F[0]) {
        if (F[0]->CaptionA().Caption() != QStringLiteral("F1:")) showHelpPage();
    } else if (sender == F[3]) {
        if (m_layout.Cloud) releaseArea();
    } else if (sender == F[4]) {
        if (type == 1 || type == 2 || type == 25 || type == 26) {
            DeleteServerData();
        } else {
            // For the other types only the first three rows, 0 to 2, can be deleted; without a
            // focused row the number is -1 and nothing happens.
            const int row = FocusedRow();
            if (row >= 0 && row <= 2) DeleteCashBookData(row);
        }
    } else if (sender == F12) {
        if (type == 25 || type == 26) {
            chooseArea();
        } else if (type != 8) {
            try {
                // Type 1 sends and every other type that gets here receives. A result of 0 closes
                // the dialog as rejected; any other leaves it open at this point.
                if ((type == 1 ? SendData() : ReceiveData()) == 0) done(Rejected);
            } catch (const std::exception& e) {
                // The transfer may have thrown while the window or its keys were off, so they are
                // turned on before the message is shown and the dialog closes.
                setEnabled(true);
                F12->setEnabled(true);
                F[4]->setEnabled(true);
                ui::showError(std::string(type == 1 ? "送信処理中にエラーになりました。\r\n" : "受信処理中にエラーになりました。\r\n") +
                              "std::exception error , with message : " + e.what());
                done(Rejected);
            }
        }
    }
    SetFKeyCaptions();
}

void TfmDataTusin::showHelpPage() {
    // Without the manual's pages the browser would open nothing, or not at all: the clerk is told.
    std::error_code ec;
    // The order matters: the page is opened only if its file exists, and a result of 0 means it
    // was opened. Passing ec keeps a bad path from throwing; it just counts as no page.
    if (!HelpPage.empty() && std::filesystem::is_regular_file(HelpPagePath(HelpPage), ec) && OpenHelpPage(HelpPage) == 0)
        return;
    TusinMessageOk(ui::MsgKind::Information, "ヘルプがインストールされていません。");
}

void TfmDataTusin::releaseArea() {
    const int row = FocusedRow();
    if (row < 0 || row >= 10) return;
    auto& slot = Relay->serverInfo().Slots[row];
    auto* nameCell = PerfectGrid1->item(row, 2);
    // Only a slot that has a name and is in use can be released; for any other the key does
    // nothing, without a message.
    if (!nameCell || nameCell->text().trimmed().isEmpty() || slot.UseStatus != "2") return;
    TfmTusinSettiPas dialog(this);
    // The pointer refers to a local object, so it is valid only while exec runs and is cleared
    // straight after.
    ReleaseDialog = &dialog;
    dialog.SetReleaseTexts();
    dialog.Label2->setText(q(slot.SlotPassword));
    dialog.PositionPending = false;
    const int answer = dialog.exec();
    ReleaseDialog = nullptr;
    SetFKeyCaptions();
    if (answer != 1) return;
    // The server counts areas from 1, so row 0 is area 1. If the request fails, the grid and the
    // slot stay unchanged.
    if (!Relay->RequestCloudArea(AccInf.WEB_HOLDER, row + 1, 1)) return;
    // The row and the slot record are updated by hand because the list is not fetched again. F4
    // and F5 are set too, since the focus does not move and cellGotFocus does not run.
    PerfectGrid1->item(row, 1)->setText(QStringLiteral("未使用"));
    PerfectGrid1->item(row, 5)->setText(QStringLiteral("-"));
    PerfectGrid1->item(row, 6)->setText(q(slot.SendDisp));
    slot.UseStatus = "1";
    F[3]->setEnabled(false);
    F[4]->setEnabled(true);
    TusinMessageOk(ui::MsgKind::Information, "使用中を解除しました。");
}

void TfmDataTusin::chooseArea() {
    const int row = FocusedRow();
    if (row < 0 || row >= 10) return;
    const int type = Run.SyoriType;
    auto* cell = PerfectGrid1->item(row, 2);
    const std::string name = cell ? TrimZenSpace(cell->text().toStdString()) : std::string();
    // The name and the number (row 3 gives area 4) are stored before the checks, so they are also
    // set after a refused choice; only AreaChosen tells that the choice was accepted.
    CurrentAreaName = name;
    SelectedArea = row + 1;
    const bool filled = !name.empty();
    // The password has to match only for a slot that already holds data; an empty one has nothing
    // to compare.
    if (filled && Relay->serverInfo().Slots[row].SlotPassword != AccInf.PASWORD) {
        TusinMessageOk(ui::MsgKind::Warning, "クラウド領域のデータと現在選択中のデータのパスワードが一致しません。");
        return;
    }
    // Type 26 accepts only an empty slot. The other type, 25, accepts both, and an empty one just
    // brings the notice that the data will be uploaded.
    if (type == 26) {
        if (filled) {
            TusinMessageOk(ui::MsgKind::Information, "翌年度更新処理中の場合は、空白行を選択してください。");
            return;
        }
    } else if (!filled) {
        TusinMessageOk(ui::MsgKind::Information, "お手元のデータをアップロードしてクラウドシェアを開始します。");
    }
    AreaChosen = true;
    done(Accepted);
}

void TfmDataTusin::ESCClick(controls::TxPlButton* sender) {
    if (sender == ESC && ESC->CaptionA().Caption() != QStringLiteral("ESC:")) done(Rejected);
}

void TfmDataTusin::SetRelaySettings(const comm::RelaySettings& settings) {
    Relay = std::make_unique<comm::RelayRequests>(settings);
    // The new object starts without this callback, so it is attached again as in the constructor.
    // The list on the screen is not fetched anew.
    Relay->closeProgress = [this] { xAnimeProgressDialog1->Close(); };
}

void TfmDataTusin::formActivate() {
    if (PerfectGrid1->isEnabled()) PerfectGrid1->setFocus();
    const int type = Run.SyoriType;
    // Activation also comes back after a message box or another window closes, so this part
    // depends on RunOnActivate and not on the type alone.
    if ((type == 1 || type == 2 || type == 25) && RunOnActivate) {
        OpenServerInfo();
        // With no row there is nothing to receive into or delete, so F12 and F5 are turned off.
        if (PerfectGrid1->rowCount() == 0) {
            F12->setEnabled(false);
            F[4]->setEnabled(false);
            return;
        }
        PerfectGrid1->setCurrentCell(0, 0);
        Run.SetTopmost(false);
    }
    unsetCursor();
}

void TfmDataTusin::showEvent(QShowEvent* event) {
    TBSDI::showEvent(event);
    if (!Initialized) {
        ShowInitializeError(windowTitle());
        done(Rejected);
    }
}

void TfmDataTusin::changeEvent(QEvent* event) {
    TBSDI::changeEvent(event);
    // Qt sends this event for losing the activation as well; isActiveWindow picks out the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        controls::guardHandler("TfmDataTusin.FormActivate", [this] { formActivate(); });
}

void TfmDataTusin::keyPressEvent(QKeyEvent* event) {
    // Esc is taken on release, as the function keys are.
    if (event->key() == Qt::Key_Escape) {
        // QDialog itself would close on the press of Esc. Accepting the event here leaves the
        // decision to ESCClick, which checks the caption first.
        event->accept();
        return;
    }
    TBSDI::keyPressEvent(event);
}

void TfmDataTusin::keyReleaseEvent(QKeyEvent* event) {
    const int k = event->key();
    if (k == Qt::Key_Escape) {
        controls::guardHandler("TfmDataTusin.ESCClick", [this] { ESCClick(ESC); });
        event->accept();
        return;
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F8) {
        // Qt numbers F1 to F8 in sequence, so the difference is the index: F5 gives F[4].
        controls::TxPlButton* b = F[k - Qt::Key_F1];
        controls::guardHandler("TfmDataTusin.F1Click", [this, b] { F1Click(b); });
        event->accept();
        return;
    }
    if (k == Qt::Key_F12) {
        controls::guardHandler("TfmDataTusin.F1Click", [this] { F1Click(F12); });
        event->accept();
        return;
    }
    TBSDI::keyReleaseEvent(event);
}

void TfmDataTusin::done(int result) {
    // The close is never refused: the data set of the run is connected again first (or the data
    // selection is asked for), and released when the run says so.
    if (isVisible()) {
        // The reconnect comes before the release and before TBSDI::done, which hides the window.
        // Being bound to a visible window, both steps are skipped when done is called on a dialog
        // that is already closed.
        controls::guardHandler("TfmDataTusin.FormCloseQuery", [this] { ReconnectAtClose(Run); });
        if (ReleaseOnClose) controls::guardHandler("TfmDataTusin.FormClose", [this] { DisconnectCompanyData(); });
    }
    TBSDI::done(result);
}

void RegisterDataTusinForm() { RegisterSyoriForm<TfmDataTusin>("QvDataTusin"); }
