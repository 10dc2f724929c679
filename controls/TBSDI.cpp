/*
 * Drives a base form from its construction through its first show to its close. showEvent runs
 * formShow once; its steps depend on each other: the layout is recorded, scaled to the user's
 * font, and then overridden by the saved size. Closing by any route that ends in done() passes
 * through formClose, which stores size and history while the form is still visible. An event
 * filter on the whole application routes key releases to formKeyUp and suppresses tooltips when
 * hints are off. SystemDef, AccInf and DM supply the operator's settings, the company's data and
 * the two databases, and work that needs a database is skipped when it is not connected.
 */
#include "controls/TBSDI.h"

#include "controls/TInputDlgBox.h"
#include "controls/TZelmarExDateEdit.h"
#include "controls/TxKikanPanel12.h"
#include "controls/TxKikanPanel16.h"
#include "controls/TxKikanPanel4.h"
#include "controls/TxPlButton.h"
#include "controls/appmainform.h"
#include "controls/dpiscale.h"
#include "controls/eventguard.h"
#include "controls/keynavigation.h"
#include "controls/menucallproc.h"
#include "controls/windowutils.h"
#include "core/accrecord.h"
#include "core/calendar.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/gamenkeyvalue.h"
#include "core/messages.h"
#include "core/queryfactory.h"
#include "core/sysutils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace controls {
namespace {

bool companyConnected() { return DM && DM->IBDatabaseDAT.isConnected(); }
bool systemConnected() { return DM && DM->IBDatabaseDEF.isConnected(); }

// MulDiv: a × b ÷ c rounded to the nearest integer (halves away from zero).
int mulDiv(int a, int b, int c) {
    // -1 marks a division by zero. Otherwise half the divisor is added before dividing, on
    // absolute values, and the sign is put back afterwards: 5 × 1 ÷ 2 gives (10 + 2) / 4 = 3, and
    // -5 × 1 ÷ 2 gives -3. The product is formed in 64 bits, so two large ints do not overflow.
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
    return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

int pointsOf(const QFont& f) {
    if (f.pointSize() > 0) return f.pointSize();
    if (f.pointSizeF() > 0) return static_cast<int>(std::lround(f.pointSizeF()));
    // A font whose size was set in pixels reports -1 for both point sizes and is taken as 10
    // points.
    return 10;
}

// The components of a form: the widgets its description names. Qt's own parts of composite
// widgets (viewports, scroll bars, headers) carry no name or one starting with "qt_".
bool isComponent(const QWidget* w) {
    const QString n = w->objectName();
    return !n.isEmpty() && !n.startsWith(QLatin1String("qt_"));
}

// The low byte is red, so 0x246BFF becomes red 0xFF, green 0x6B, blue 0x24. A set top bit makes
// the value negative and marks a system colour; such values are mapped to the palette's disabled
// text, whatever their low bits say.
QColor colorOf(std::int32_t bgr) {
    if (bgr < 0) return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QRect workArea(const QWidget* w) {
    // Falls back from the widget's screen to the primary one, and to a fixed 1024 × 768 when there
    // is no screen at all, so callers need no null check.
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The client size that saved positions are measured against: the main form's, else the
// screen's work area.
QSize referenceClientSize(const QWidget* w) {
    if (QWidget* main = ApplicationMainForm()) return main->size();
    return workArea(w).size();
}

}  // namespace

TBSDI::TBSDI(QWidget* parent, TFormBorderStyle borderStyle) : QDialog(parent), m_borderStyle(borderStyle) {
    // The border style alone decides these four defaults. Descendants may change them afterwards,
    // but before the first show, because formShow reads them there.
    const bool screenForm = borderStyle != bsDialog;
    WriteHistory = screenForm;
    AllowWithOtherProcesses = screenForm;
    SaveFormSize = screenForm;
    ReloadCompanySettings = screenForm;

    Qt::WindowFlags flags = windowFlags() & ~Qt::WindowContextHelpButtonHint;
    if (screenForm)
        flags |= Qt::WindowMinMaxButtonsHint;
    else
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(flags);
    if (SystemDef.DefaultFont) setFont(*SystemDef.DefaultFont);

    m_showHints = SystemDef.ShowHint != 0;
    // Starts as the screen's value; ScaleLayout later replaces it with the scaled one, which
    // GetFormSize then uses for the default size.
    m_pixelsPerInch = screenPpi(this);
    GamenKeyValue = std::make_unique<TGamenKeyValue>();

    // Key preview and the hint switch: the form sees the events of all its widgets first.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    // focusChanged reports focus moves in the whole application, so ownsWidget() filters out other
    // windows. HintMemo is null until a descendant sets it, and until then focus moves do nothing
    // here.
    m_appSignals.connect(&QApplication::focusChanged, [this](QWidget*, QWidget* now) {
        if (HintMemo && now && ownsWidget(now)) ShowControlHint(now, HintMemo);
    });
}

// Defined here rather than in the header because destroying the unique_ptr to TGamenKeyValue needs
// the complete type, and the header only declares it.
TBSDI::~TBSDI() = default;

// A non-widget object gives a null cast and so false. isAncestorOf() also requires both widgets to
// be in the same window, so the contents of a child dialog do not count as this form's.
bool TBSDI::ownsWidget(const QObject* object) const {
    const auto* w = qobject_cast<const QWidget*>(object);
    return w && (w == this || isAncestorOf(w));
}

// The result is a storage key: giving a form another object name, or renaming its class when it
// has none, makes it lose its saved size and screen values. The class name from the meta-object
// includes the namespace.
std::string TBSDI::FormName() const {
    const QString n = objectName();
    return (n.isEmpty() ? QString::fromLatin1(metaObject()->className()) : n).toStdString();
}

// ---- Hints ----

void TBSDI::ShowControlHint(QWidget* control, QPlainTextEdit* memo) {
    if (!control || !memo) return;
    QString hint;
    // A composite control's focused part carries no hint of its own: the control does.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        // The walk stops at the first widget that has the property, even if its hint is empty, so
        // a control can deliberately show nothing instead of its parent's hint.
        if (w->property("rendoHint").isValid()) {
            hint = controlHint(w);
            break;
        }
        if (w->isWindow()) break;
    }
    // With "Print|Prints the list" the bar is at index 5 and the memo gets "Prints the list". The
    // text is set even when no hint was found, which clears the previous control's hint.
    const int bar = hint.indexOf(u'|');
    memo->setPlainText(bar >= 0 ? hint.mid(bar + 1) : hint);
}

void TBSDI::SetParentWindow(QWidget* owner) {
    if (!owner || (windowFlags() & Qt::WindowStaysOnTopHint)) return;
    // The flags are passed again because setParent() without them would turn the form into an
    // embedded child widget. Qt hides a widget when its parent changes, so a form that is already
    // visible has to be shown again after this.
    setParent(owner, windowFlags());
}

// ---- Grid colours ----

TGridColors TBSDI::GridColors(int mode) {
    const TSystemDef& s = SystemDef;
    TGridColors c;
    c.FixedBackColor = s.ColHeaderColor;
    c.FixedBorderColor = 0x808080;
    c.BackColor = s.ClientColor;
    c.OddRowBackColor = s.ClientColor;
    c.FocusBorderColor = s.ActiveColor;
    c.BorderColor = 0x808080;
    c.ThruBorderColor = OemType == 1 || OemType == 2 ? 0x246BFF : 0x008000;
    c.DisabledColor = 0x808080;
    c.VoidAreaColor = static_cast<std::int32_t>(0x80000011u);
    // Any mode but 1 overwrites both row colours set above. Mode 1 leaves them equal, which
    // SetGridColor uses to switch alternating rows off.
    if (mode != 1) {
        c.BackColor = s.ClientColor1;
        c.OddRowBackColor = s.ClientColor2;
    }
    return c;
}

void TBSDI::SetGridColor(QAbstractItemView* grid, int mode) {
    if (!grid) return;
    const TGridColors c = GridColors(mode);
    // A grid of our own reads the properties by their names; an item view gets them painted.
    grid->setProperty("FixedBackColor", c.FixedBackColor);
    grid->setProperty("FixedBorderColor", c.FixedBorderColor);
    grid->setProperty("BackColor", c.BackColor);
    grid->setProperty("OddRowBackColor", c.OddRowBackColor);
    grid->setProperty("FocusBorderColor", c.FocusBorderColor);
    grid->setProperty("BorderColor", c.BorderColor);
    grid->setProperty("ThruBorderColor", c.ThruBorderColor);
    grid->setProperty("DisabledColor", c.DisabledColor);
    grid->setProperty("VoidAreaColor", c.VoidAreaColor);
    QPalette p = grid->palette();
    p.setColor(QPalette::Base, colorOf(c.BackColor));
    p.setColor(QPalette::AlternateBase, colorOf(c.OddRowBackColor));
    p.setColor(QPalette::Highlight, colorOf(c.FocusBorderColor));
    p.setColor(QPalette::Window, colorOf(c.VoidAreaColor));
    grid->setPalette(p);
    grid->setAlternatingRowColors(c.BackColor != c.OddRowBackColor);
    const QString header = QStringLiteral("QHeaderView::section { background-color: %1; border: 1px solid %2; }")
                               .arg(colorOf(c.FixedBackColor).name(), colorOf(c.FixedBorderColor).name());
    if (auto* table = qobject_cast<QTableView*>(grid)) {
        table->horizontalHeader()->setStyleSheet(header);
        table->verticalHeader()->setStyleSheet(header);
        table->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(colorOf(c.ThruBorderColor).name()));
    } else if (auto* tree = qobject_cast<QTreeView*>(grid)) {
        tree->header()->setStyleSheet(header);
    }
}

// ---- Placement ----

void TBSDI::SetFormPosition(int dx, int dy, int w, int h, int mode) {
    const QRect area = workArea(this);
    const QRect frame = frameGeometry();
    const int width = frame.width(), height = frame.height();
    // Only the frame's top left corner is tested, and it must lie strictly inside the work area; a
    // form exactly on the left or top edge is placed again.
    if (!PositionPending && frame.left() > area.left() && frame.left() < area.right() && frame.top() > area.top() &&
        frame.top() < area.bottom())
        return;
    QWidget* main = ApplicationMainForm();
    const bool mainShowing = main && main->isVisible();
    const int F = SystemDef.FrameHeight, C = SystemDef.CaptionHeight, M = SystemDef.MenuHeight;
    int x = area.left() + (area.width() - width) / 2;
    int y = area.top() + (area.height() - height) / 2;
    if (mode == 1 && mainShowing) {
        const QRect m = main->frameGeometry();
        // Centres the form on the middle of the given rectangle, measured from the main form's
        // frame. With m.left() = 100, F = 8, dx = 50, w = 200 and a form width of 300, x = 100 + 8
        // + (8 + 50 + 100) - 150 = 116. The vertical formula also steps over the caption and menu
        // heights.
        x = m.left() + F + (F + dx + w / 2) - width / 2;
        y = m.top() + (F + C + M) + (F + C + dy + h / 2) - height / 2;
    } else if (mode == 2 && mainShowing) {
        const QRect m = main->frameGeometry();
        x = m.left() + (m.width() - width) / 2;
        y = m.top() + (m.height() - height) / 2;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    // QRect::right() is the last column inside the rectangle, hence the + 1. This correction can
    // make x negative: a form 1100 wide in an area from 0 to 1024 gets 1024 - 1100 = -76. The
    // dialog branch below puts such a form back at 0, while a screen keeps the negative value.
    if (x + width > area.right() + 1) x = area.right() + 1 - width;
    if (y + height > area.bottom() + 1) y = area.bottom() + 1 - height;
    if (HasDialogBorder()) {
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    move(x, y);
}

// ---- Saved screen values ----

void TBSDI::GetGamenValue() {
    if (GamenKeyValue) GamenKeyValue->FukugenValue(FormName(), GamenValue);
}

void TBSDI::PutGamenValue() {
    if (GamenKeyValue) GamenKeyValue->HozonValue(FormName(), GamenValue);
}

// ---- Statements on the company database ----

db::Transaction* TBSDI::FormTransactionDAT() {
    if (!DM) return nullptr;
    // Created on first use and owned by the form; callers get a plain pointer they must not
    // delete. Later calls return the same transaction, so statements from both Create functions
    // share it.
    if (!m_transactionDAT) m_transactionDAT = std::make_unique<db::Transaction>(DM->IBDatabaseDAT);
    return m_transactionDAT.get();
}

std::unique_ptr<db::Statement> TBSDI::CreateDatQuery() {
    // Failure is reported only as nullptr, whether the data module is absent or the database
    // threw, so callers must test the result before using it.
    try {
        db::Transaction* tr = FormTransactionDAT();
        return tr ? std::make_unique<db::Statement>(*tr) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<db::Statement> TBSDI::CreateDatStoredProc(const std::string& name, const std::vector<std::string>& params) {
    // Names go into the SQL text directly, as they cannot be bound as parameters, so only ASCII
    // letters, digits and underscores are accepted; an empty or other name yields nullptr. For
    // OPINF_DELETE with its three parameters the text becomes "EXECUTE PROCEDURE
    // OPINF_DELETE(:OPCODE,:JOBNAME,:STATE)". The values are bound later by the caller.
    auto plain = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
    };
    if (!plain(name)) return nullptr;
    std::string sql = "EXECUTE PROCEDURE " + name;
    if (!params.empty()) {
        sql += "(";
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (!plain(params[i])) return nullptr;
            sql += (i ? ",:" : ":") + params[i];
        }
        sql += ")";
    }
    try {
        db::Transaction* tr = FormTransactionDAT();
        return tr ? std::make_unique<db::Statement>(*tr, sql) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- Operation history and saved size ----

void TBSDI::PutProcRirekiInfo(int mode) {
    // Without a company database there is nothing to record the screen in.
    if (!companyConnected()) return;
    // Both statements are created and checked before the guard begins its work, so a failed
    // creation returns without touching the transaction.
    auto proc = CreateDatStoredProc("OPINF_DELETE", {"OPCODE", "JOBNAME", "STATE"});
    auto insert = CreateDatQuery();
    if (!proc || !insert) return;
    const std::string caption = windowTitle().toStdString();
    db::TransactionGuard guard(*FormTransactionDAT());
    try {
        // The procedure runs in both modes with a different STATE. On opening (mode 0) it runs
        // before the new row is inserted and reports an abnormal end; on closing it reports a
        // normal one. The window title is part of the key, so it should be the same at both calls.
        proc->setInt("OPCODE", SystemDef.OpKey)
            .setString("JOBNAME", caption)
            .setString("STATE", mode == 0 ? "エラー終了" : "正常終了");
        proc->execute();
        if (mode == 0) {
            insert->setSql("INSERT INTO OPINF(OPCODE,JOBNAME,PCNAME,OPENTIME)\nVALUES(:OPCODE,:JOBNAME,:PCNAME,:OPENTIME)");
            insert->setInt("OPCODE", SystemDef.OpKey)
                .setString("JOBNAME", caption)
                .setString("PCNAME", SystemDef.PCName)
                .setDate("OPENTIME", Date::now());
            insert->execute();
        }
        guard.commit();
    } catch (const db::Error& e) {
        // Unlike the size functions, this one passes the error on after the rollback. In formShow
        // that skips the remaining steps and leaves ShownOnce false.
        HandleDbError(e, "TBSDI.PutProcRirekiInfo", "");
        guard.rollback();
        throw;
    }
}

void TBSDI::GetFormSize() {
    if (!SaveFormSize || !systemConnected()) return;
    auto q = CreateIBQuery("ACCDEF", false);
    if (!q) return;
    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        q->setSql("SELECT FMTOP,FMLEFT,FMHEIGHT,FMWIDTH FROM FORMRSIZE\nWHERE FMNAME=:FMNAME AND OPCODE=:OPCODE");
        q->setString("FMNAME", FormName()).setInt("OPCODE", SystemDef.OpKey);
        q->execute();
        if (q->fetch()) {
            const int top = q->field("FMTOP").asInt(), left = q->field("FMLEFT").asInt();
            const int height = q->field("FMHEIGHT").asInt(), width = q->field("FMWIDTH").asInt();
            q->close();
            move(left, top);
            resize(width, height);
        } else {
            // The statement is closed before the same object is given the INSERT text below. The
            // row must exist because PutFormSize only updates; this branch creates it the first
            // time an operator opens the form.
            q->close();
            const int p = m_pixelsPerInch;
            const int height = AdjustFrameSize(ScaleByPPI(648, p, 96), 0);
            const int width = AdjustFrameSize(ScaleByPPI(1012, p, 96), 0);
            move(0, 0);
            resize(width, height);
            // There is no column list, so the values must follow the column order of FORMRSIZE.
            // The default height and width are stored twice, as the current size and as the DEF
            // values.
            q->setSql("INSERT INTO FORMRSIZE\nVALUES(:OPCODE ,:FNAME,:TOP,:LEFT,:HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)");
            q->setInt("OPCODE", SystemDef.OpKey)
                .setString("FNAME", FormName())
                .setInt("TOP", 0)
                .setInt("LEFT", 0)
                .setInt("HEIGHT", height)
                .setInt("WIDTH", width)
                .setInt("DEFHEIGHT", height)
                .setInt("DEFWIDTH", width);
            q->execute();
        }
        guard.commit();
    } catch (const db::Error& e) {
        // Only logged: the form goes on with its current size.
        HandleDbError(e, "TBSDI.GetFormSize", "");
        guard.rollback();
    }
}

void TBSDI::PutFormSize() {
    if (!SaveFormSize) return;
    // The layout record is needed only for the first show and is dropped here even if the system
    // database is not connected.
    m_layout.reset();
    if (!systemConnected()) return;
    const QSize client = referenceClientSize(this);
    int top, left, height, width;
    // A maximised form is stored at 0, 0 with nearly the reference size instead of its real
    // geometry.
    if (isMaximized()) {
        top = left = 0;
        height = client.height() - SystemDef.FrameHeight;
        width = client.width() - SystemDef.FrameHeight;
    } else {
        top = std::max(pos().y(), 0);
        left = std::max(pos().x(), 0);
        height = this->height();
        width = this->width();
    }
    // A position beyond the reference size would reopen the form out of view, so that coordinate
    // goes back to 0. The two are checked separately: a form too far right keeps its top.
    if (top > client.height()) top = 0;
    if (left > client.width()) left = 0;
    auto q = CreateIBQuery("ACCDEF", false);
    if (!q) return;
    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        q->setSql("UPDATE FORMRSIZE SET FMTOP=:FMTOP,FMLEFT=:FMLEFT,FMHEIGHT=:FMHEIGHT,FMWIDTH=:FMWIDTH\n"
                  "WHERE OPCODE=:OPCODE AND FMNAME=:FMNAME");
        q->setInt("FMTOP", top).setInt("FMLEFT", left).setInt("FMHEIGHT", height).setInt("FMWIDTH", width);
        q->setInt("OPCODE", SystemDef.OpKey).setString("FMNAME", FormName());
        q->execute();
        guard.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TBSDI.PutFormSize", "");
        guard.rollback();
    }
}

// ---- Period panels and era edits ----

int TBSDI::MonthToKikanSlot(int month) { return FiscalMonthToKikanIndex(month); }

void TBSDI::InitPeriodControls() {
    const TACCINF& a = AccInf;
    if (auto* p16 = findChild<TxKikanPanel16*>(QStringLiteral("KikanPanel16"))) {
        p16->SetKikan(a.SIME, a.KISHU, a.KIMATU, a.KAISI);
        // The start is the slot of the current month from AccInf. If KikanMove() returns true the
        // range runs to the last slot, 15; otherwise it covers the one slot. The 12-slot panel
        // below does the same with zero-based months: KAISINO = 4 gives start 3 and end 11 or 3.
        const int s = MonthToKikanSlot(a.KAISINO);
        p16->setStno(s);
        p16->setEdno(p16->KikanMove() ? 15 : s);
    }
    if (auto* p12 = findChild<TxKikanPanel12*>(QStringLiteral("KikanPanel12"))) {
        p12->SetKikan(a.SIME, a.KISHU, a.KIMATU, a.KAISI);
        p12->setStno(a.KAISINO - 1);
        p12->setEdno(p12->KikanMove() ? 11 : a.KAISINO - 1);
    }
    for (const char* name : {"KikanPanel4", "KikanPanel2"})
        if (auto* p4 = findChild<TxKikanPanel4*>(QString::fromLatin1(name))) p4->SetKikan(a.SIME, a.KISHU, a.KIMATU, a.KAISI);
    const bool western = SystemDef.Reserve4Bit10 == 0;
    for (TZelmarExDateEdit* edit : findChildren<TZelmarExDateEdit*>()) {
        // One switch sets both properties so that they agree: a western calendar has no era to
        // edit. The era table is given in both cases.
        edit->setEditGengo(!western);
        edit->setGengo(western ? rsSeireki : rsWareki);
        edit->SetWarekiTable(GengoTable);
    }
}

// ---- Layout ----

int TBSDI::ScaledPixelsPerInch(int screenPpi, int userFontPoints, int designFontPoints) {
    const int base = designFontPoints == 10 ? screenPpi : 96;
    const int s1 = mulDiv(userFontPoints, screenPpi, 96);
    const int s2 = mulDiv(designFontPoints, screenPpi, 96);
    if (s2 <= 0) return base;
    // The percentage is cut off but the final result is rounded up. At 96 pixels per inch with a 9
    // point user font and an 8 point design font, s1 = 9 and s2 = 8, so 112.5 becomes 112; 96 ×
    // 112 × 100 = 1075200, and adding 9999 before dividing by 10000 gives 108.
    const int percent = static_cast<int>(static_cast<double>(s1) / s2 * 100.0);
    // base × percent ÷ 100 with four decimals, rounded up when a fraction remains.
    const long long scaled = static_cast<long long>(base) * percent * 100;  // in 1/10000
    return static_cast<int>((scaled + 9999) / 10000);
}

void TBSDI::ShiftForFrame() {
    const int d = SystemDef.FrameAllowance;
    if (HasDialogBorder() || d <= 0) return;
    // A panel aligned to the left carries the property Align "alLeft"; one anchored on all four
    // sides Anchors "akAll", as the form description gives them.
    auto leftPanel = [](const QWidget* w) { return w->property("Align").toString() == QLatin1String("alLeft"); };
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!isComponent(w)) continue;
        // Left-aligned panels are resized, not moved: one at x = 0 gives up d pixels of width, and
        // one further right anchored on all sides gains them. Everything else is shifted left by
        // d, stopping at 0, except direct children of a group box and widgets inside the two named
        // panels.
        if (leftPanel(w)) {
            if (w->x() == 0)
                w->resize(w->width() - d, w->height());
            else if (w->property("Anchors").toString() == QLatin1String("akAll"))
                w->resize(w->width() + d, w->height());
            continue;
        }
        if (qobject_cast<QGroupBox*>(w->parentWidget())) continue;
        bool keep = false;
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget()) {
            const QString n = p->objectName();
            if (n == QLatin1String("pnlSwkInA") || n == QLatin1String("pnlChoseiNasi")) keep = true;
        }
        if (!keep) w->move(std::max(0, w->x() - d), w->y());
    }
}

void TBSDI::RecordLayout() {
    if (!m_layout) m_layout = std::make_unique<LayoutRecord>();
    LayoutRecord& r = *m_layout;
    if (!r.designSize.isValid()) r.designSize = size();
    if (SaveFormSize && !HasDialogBorder()) {
        // The minimum is 60 percent of the size at this moment, so 1012 × 648 gives 607 × 388. It
        // is calculated only while empty, so a repeated call does not take it from a changed size.
        if (r.minimumSize.isEmpty()) r.minimumSize = QSize(width() * 6 / 10, height() * 6 / 10);
    } else {
        r.minimumSize = QSize(0, 0);
    }
    setMinimumSize(r.minimumSize);
    if (m_pixelsPerInch <= 96)
        setMaximumSize(workArea(this).size().expandedTo(r.minimumSize));
    else
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The work area can be smaller than a saved size on a small screen; Qt then keeps the form
    // inside it, as the class library's constraints do.

    r.components.clear();
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!isComponent(w)) continue;
        ComponentLayout c;
        c.widget = w;
        c.geometry = w->geometry();
        c.tag = w->property("Tag").toInt();
        // indexOf() returns -1 for a widget the parent's layout does not hold. Such widgets sit at
        // fixed coordinates and ScaleLayout must move them itself.
        c.managed = w->parentWidget() && w->parentWidget()->layout() && w->parentWidget()->layout()->indexOf(w) >= 0;
        c.fontPoints = w->testAttribute(Qt::WA_SetFont) ? pointsOf(w->font()) : 0;
        if (auto* table = qobject_cast<QTableView*>(w)) {
            c.defaultRowHeight = table->verticalHeader()->defaultSectionSize();
            for (int i = 0; i < table->horizontalHeader()->count(); ++i)
                c.columnWidths.push_back(table->horizontalHeader()->sectionSize(i));
        } else if (auto* tree = qobject_cast<QTreeView*>(w)) {
            for (int i = 0; i < tree->header()->count(); ++i) c.columnWidths.push_back(tree->header()->sectionSize(i));
        }
        if (AccInf.IryouHoujin) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                QString t = label->text();
                // The longer phrase has to be replaced first. If "支店" went first, "本・支店" would
                // become "本・施設" and no longer match.
                t.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
                t.replace(QStringLiteral("支店"), QStringLiteral("施設"));
                label->setText(t);
            }
        }
        r.components.push_back(std::move(c));
    }
}

void TBSDI::ScaleLayout() {
    setUpdatesEnabled(false);
    // The destructor turns painting back on however the function is left, including by an
    // exception; otherwise the form would stay frozen.
    struct Unlock {
        QWidget* w;
        ~Unlock() { w->setUpdatesEnabled(true); }
    } unlock{this};

    const int screen = screenPpi(this);
    const QFont design = SystemDef.DefaultFont ? *SystemDef.DefaultFont : font();
    const QFont user = SystemDef.UserFont ? *SystemDef.UserFont : design;
    const int designPoints = pointsOf(design);
    // Must stay the same rule as in ScaledPixelsPerInch, since the ratio below divides that
    // function's result by this base.
    const int base = designPoints == 10 ? screen : 96;
    const int newPpi = ScaledPixelsPerInch(screen, pointsOf(user), designPoints);
    m_pixelsPerInch = newPpi;

    if (newPpi != base && m_layout) {
        const double ratio = static_cast<double>(newPpi) / base;
        auto sc = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
        // Works from the recorded geometry, not the current one, so moving a parent or changing a
        // font in this loop does not disturb the widgets that follow. The QPointer is null for a
        // widget destroyed since recording.
        for (ComponentLayout& c : m_layout->components) {
            if (!c.widget) continue;
            if (!c.managed)
                c.widget->setGeometry(sc(c.geometry.x()), sc(c.geometry.y()), sc(c.geometry.width()),
                                      sc(c.geometry.height()));
            if (c.fontPoints > 0) {
                QFont f = c.widget->font();
                f.setPointSize(std::max(1, sc(c.fontPoints)));
                c.widget->setFont(f);
            }
        }
        setMinimumSize(QSize(sc(minimumWidth()), sc(minimumHeight())));
        resize(sc(width()), sc(height()));
    }
    // Rows and columns are scaled against 96 and not against base, so they change even when the
    // block above is skipped. On a 144 pixels per inch screen with equal 10 point fonts, newPpi
    // equals base and geometry stays, but a 100 pixel column is resized for 144 against 96.
    if (m_layout) {
        for (ComponentLayout& c : m_layout->components) {
            if (!c.widget) continue;
            if (auto* table = qobject_cast<QTableView*>(c.widget.data())) {
                if (c.defaultRowHeight > 0)
                    table->verticalHeader()->setDefaultSectionSize(ScaleByPPI(c.defaultRowHeight, newPpi, 96));
                for (std::size_t i = 0; i < c.columnWidths.size(); ++i)
                    table->horizontalHeader()->resizeSection(static_cast<int>(i), ScaleByPPI(c.columnWidths[i], newPpi, 96));
            } else if (auto* tree = qobject_cast<QTreeView*>(c.widget.data())) {
                for (std::size_t i = 0; i < c.columnWidths.size(); ++i)
                    tree->header()->resizeSection(static_cast<int>(i), ScaleByPPI(c.columnWidths[i], newPpi, 96));
            } else if (auto* button = qobject_cast<TxPlButton*>(c.widget.data())) {
                if (!button->Image().hasPicture()) {
                    button->setCaptionVertCenter(true);
                    button->Image().setVertCenter(true);
                }
            }
        }
    }
    // Set last; widgets without a font of their own inherit it, while those with one were already
    // scaled above.
    if (SystemDef.UserFont) setFont(*SystemDef.UserFont);
}

// ---- Showing and closing ----

void TBSDI::formShow() {
    if (WriteHistory && companyConnected()) {
        PutProcRirekiInfo(0);
        SystemDef.ProcRirekiWritten = 1;
    }
    // Comes before RecordLayout because that step rewrites labels depending on AccInf.
    if (ReloadCompanySettings && companyConnected()) DM->fnGetAccInfo();
    ShiftForFrame();
    RecordLayout();
    ScaleLayout();
    // Comes after ScaleLayout for two reasons: the saved size must win over the scaled one, and
    // the default size needs the final pixels per inch.
    GetFormSize();
    ShownOnce = true;
}

void TBSDI::afterShowing() {
    DiscardInputMessages(this);
    SystemDef.MenuCallResult = 0;
    if (MenuCallProc) {
        // MenuNotify is tested again below because a positive answer to call 10 clears it, and
        // then calls 11 and 4 are not made. MenuCallResult was zeroed first, so it stays 0 in that
        // case.
        if (MenuNotify && MenuCallProc(10, nullptr) > 0) MenuNotify = false;
        if (MenuNotify) {
            SystemDef.MenuCallResult = static_cast<std::uint8_t>(MenuCallProc(11, "MorvaneMenu") & 0xFF);
            MenuCallProc(4, nullptr);
        }
    }
}

void TBSDI::ShowInitializeError(const QString& caption) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Error;
    r.text = QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(caption).toStdString();
    r.buttons = ui::MsgButtons::Custom;
    r.customButtons = {{"はい", ui::mrYes}};
    r.source = "TBSDI";
    ui::showMessage(r);
}

void TBSDI::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; they
    // must not repeat the showing steps.
    if (event->spontaneous()) return;
    m_closing = false;
    if (!ShownOnce) guardHandler("TBSDI.FormShow", [this] { formShow(); });
    guardHandler("TBSDI.CMShowingChanged", [this] { afterShowing(); });
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // The close is queued for the event loop because the form is still in the middle of its show
    // event here.
    if (!Initialized) {
        ShowInitializeError(windowTitle());
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TBSDI::formClose() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guardHandler("TBSDI.FormClose", [this] {
        PutFormSize();
        if (WriteHistory && companyConnected()) PutProcRirekiInfo(1);
    });
    // The input method of the form's window closes with it; nothing else holds it here.
    QApplication::restoreOverrideCursor();
    const bool modal = testAttribute(Qt::WA_ShowModal) || isModal();
    // deleteLater() waits for the event loop, which matters because done() still uses the object
    // after this returns. A modal form belongs to its caller, who reads the results from it.
    if (!KeepOnClose && !modal) deleteLater();
}

void TBSDI::done(int result) {
    // Saves at most once per show: m_closing blocks a nested call and showEvent clears it again. A
    // form that is not visible saves nothing.
    if (!m_closing && isVisible()) {
        m_closing = true;
        formClose();
    }
    QDialog::done(result);
}

// ---- Keys ----

void TBSDI::keyPressEvent(QKeyEvent* event) {
    // Esc acts on its release (see formKeyUp); a screen ignores it altogether.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key here keeps it from QDialog, which would reject the dialog on the press
        // already.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBSDI::pressF12Button() {
    if (!F12Button || !F12Button->isVisible() || !F12Button->isEnabled() || !F12Button->hasClickHandler()) return;
    // Moving the focus first lets the control being edited handle its loss of focus before the
    // click handler runs.
    if (FocusF12Button) F12Button->setFocus(Qt::OtherFocusReason);
    F12Button->Click();
}

bool TBSDI::formKeyUp(QKeyEvent* event) {
    if (!shiftStateEmpty(event->modifiers()) || QGuiApplication::mouseButtons() != Qt::NoButton) return false;
    // TakeEscPressed() is evaluated before the border check, so the flag is also cleared on a
    // screen, where Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        // Only an Esc pressed while this form had the keys: the release of a key that closed
        // another window does not close this one.
        if (TakeEscPressed() && HasDialogBorder()) {
            close();
            return true;
        }
        return false;
    }
    if (event->key() == Qt::Key_F12) {
        if (!HasDialogBorder()) {
            close();
            return true;
        }
        if (F12Button && F12Button->isVisible() && F12Button->isEnabled() && F12Button->hasClickHandler()) {
            pressF12Button();
            return true;
        }
    }
    return false;
}

bool TBSDI::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // The filter sees the events of the whole application, so unrelated types leave here before
    // the costlier ownership test.
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ToolTip) return QDialog::eventFilter(watched, event);
    if (!ownsWidget(watched)) return QDialog::eventFilter(watched, event);
    // Popups (drop-down lists) are windows of their own and keep their keys.
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != this) return QDialog::eventFilter(watched, event);
    // Returning true swallows the tooltip event when hints are off.
    if (t == QEvent::ToolTip) return !m_showHints;
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->isAutoRepeat()) return QDialog::eventFilter(watched, event);
    if (t == QEvent::KeyPress) {
        // Only noted here; the press continues to the focused widget, and formKeyUp decides on
        // release.
        if (ke->key() == Qt::Key_Escape) m_escPressed = true;
        return QDialog::eventFilter(watched, event);
    }
    bool consumed = false;
    guardHandler("TBSDI.FormKeyUp", [&] { consumed = formKeyUp(ke); });
    return consumed || QDialog::eventFilter(watched, event);
}

}  // namespace controls
