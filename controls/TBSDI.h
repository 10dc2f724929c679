#pragma once
// TBSDI: the base dialog form of the product family's dialogs and process screens. It gives every
// descendant the same behaviour:
//   - tooltips switched by the operator's setting (SystemDef.ShowHint);
//   - for screens (every form whose border is not the fixed dialog border): the operator's saved
//     size and position, restored on the first show and saved on close (FORMRSIZE of the system
//     database; 1012 x 648 at 96 pixels per inch the first time), and a row of operation history
//     written when it opens and finished when it closes (OPINF and OPINF_DELETE of the company
//     database);
//   - a correction for thick window frames and a proportional scaling of the whole form to the
//     operator's font and the screen's pixels per inch (designs are at 96);
//   - preset period panels and era settings of the date edits (InitPeriodControls);
//   - keys: Esc closes a dialog, F12 presses the dialog's registered button or closes a screen;
//   - the focused control's hint in the form's hint memo;
//   - a notice to the hosting menu (MenuCallProc) when the form is shown.
//
// Descendants build their controls in their constructor, then call InitPeriodControls() (what the
// end of the base form's creation does once the controls exist), make their own settings and set
// Initialized = true as the last step. A form found uninitialised when shown reports
// "%s画面の初期化に失敗しました。\r処理を終了します。" and closes.
//
// The dialog pattern: the caller creates the form, writes its public fields, calls its Prepare(1)
// (which clears PositionPending), exec()s it and reads the results; a modal form is freed by its
// caller. A form shown modelessly frees itself on close unless KeepOnClose is set (create such
// forms with new).
#include "controls/appsignals.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAbstractItemView;
class QPlainTextEdit;
class TGamenKeyValue;

namespace controls {

class TxPlButton;

// The class library's border styles; only bsDialog (the fixed dialog border) changes behaviour.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// The colours SetGridColor gives a grid ($00BBGGRR; $80000011 is the system colour of grey text).
struct TGridColors {
    std::int32_t FixedBackColor = 0;
    std::int32_t FixedBorderColor = 0;
    std::int32_t BackColor = 0;
    std::int32_t OddRowBackColor = 0;
    std::int32_t FocusBorderColor = 0;
    std::int32_t BorderColor = 0;
    std::int32_t ThruBorderColor = 0;
    std::int32_t DisabledColor = 0;
    std::int32_t VoidAreaColor = 0;
};

class TBSDI : public QDialog {
    Q_OBJECT

public:
    // FormCreate: the state below, the saved screen values, the operator's tooltip setting.
    explicit TBSDI(QWidget* parent = nullptr, TFormBorderStyle borderStyle = bsSizeable);
    ~TBSDI() override;

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    bool HasDialogBorder() const { return m_borderStyle == bsDialog; }

    // ---- State (descendants read and write these directly) ----
    bool MenuNotify = false;
    bool WriteHistory;              // screens: operation history on first show and on close
    bool AllowWithOtherProcesses;   // screens: the process screen may run beside others
    bool SaveFormSize;              // screens: saved size and position, minimum size
    bool ReloadCompanySettings;     // screens: reload AccInf on first show
    bool Initialized = false;       // the descendant's last step of creation
    bool ShownOnce = false;
    bool PositionPending = true;    // cleared by the descendant's Prepare
    bool KeepOnClose = false;
    QPlainTextEdit* HintMemo = nullptr;
    TxPlButton* F12Button = nullptr;
    bool FocusF12Button = true;
    std::string GamenValue;
    std::unique_ptr<TGamenKeyValue> GamenKeyValue;

    // ---- Operations ----

    // The memo shows the part of the control's hint after the first "|", the whole hint without
    // one, nothing for a control without hint (the hint of the nearest widget that has one, up
    // to the form). Nothing happens for no control.
    static void ShowControlHint(QWidget* control, QPlainTextEdit* memo);
    // Ties the form to an owner window (not for a stay-on-top form).
    void SetParentWindow(QWidget* owner);
    // The colours of a grid by mode (mode 1: one background colour; other modes alternate
    // ClientColor1 and ClientColor2), and their application to an item view.
    static TGridColors GridColors(int mode);
    static void SetGridColor(QAbstractItemView* grid, int mode);
    // Places the form: mode 1 beside a point of the main form's client area (dx, dy, w, h), mode
    // 2 centred on the main form, any other mode centred on the screen; kept inside the work
    // area. A form placed before (PositionPending clear) and still inside the work area stays.
    void SetFormPosition(int dx, int dy, int w, int h, int mode);
    // GamenValue from / to the operator's saved screen value of this form.
    void GetGamenValue();
    void PutGamenValue();
    // FORMRSIZE (system database) and OPINF (company database; mode 0 on first show, 1 on close).
    void GetFormSize();
    void PutFormSize();
    void PutProcRirekiInfo(int mode);
    // Statements on the company database in the form's own transaction; nullptr without a data
    // module. The stored procedure is called with the given parameters (":NAME" each).
    std::unique_ptr<db::Statement> CreateDatQuery();
    std::unique_ptr<db::Statement> CreateDatStoredProc(const std::string& name, const std::vector<std::string>& params);
    // The form's transaction on the company database (read committed, no automatic end).
    db::Transaction* FormTransactionDAT();
    // Presets the period panels "KikanPanel16", "KikanPanel12", "KikanPanel4", "KikanPanel2" from
    // AccInf and the era date edits from the operator's era switch and GengoTable.
    void InitPeriodControls();

    // The form's pixels per inch after the layout scaling (the screen's before it).
    int PixelsPerInch() const { return m_pixelsPerInch; }

    // Fiscal month 1-12 -> period slot 0-15 (1-3: m-1, 4-6: m, 7-9: m+1, 10-12: m+2), else 0.
    static int MonthToKikanSlot(int month);
    // The scaled pixels per inch of ScaleLayout: percent = trunc(s1 / s2 * 100) of the user
    // font's and the design font's pixel sizes at the screen's pixels per inch, and base *
    // percent / 100 rounded up; base is the screen's pixels per inch, or 96 when the design font
    // is not 10 points.
    static int ScaledPixelsPerInch(int screenPpi, int userFontPoints, int designFontPoints);
    // "<caption>画面の初期化に失敗しました。\r処理を終了します。" as an error with a Yes button.
    static void ShowInitializeError(const QString& caption);

    // The form's name in FORMRSIZE and the saved screen values: the object name, else the class
    // name.
    std::string FormName() const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether the Esc now released was pressed while this form had the keys (the release of an
    // Esc that closed another window is not), and forget it. For forms that take Esc themselves.
    bool TakeEscPressed() {
        const bool pressed = m_escPressed;
        m_escPressed = false;
        return pressed;
    }

    // The first-show steps; descendants that override showEvent call the base first.
    void ShiftForFrame();
    void RecordLayout();
    void ScaleLayout();

private:
    void formShow();
    void afterShowing();
    void formClose();
    bool formKeyUp(QKeyEvent* event);
    void pressF12Button();
    bool ownsWidget(const QObject* object) const;

    struct ComponentLayout {
        QPointer<QWidget> widget;
        QRect geometry;
        int tag = 0;
        int itemHeight = 0;
        int defaultRowHeight = 0;
        std::vector<int> columnWidths;
        bool managed = false;  // placed by a layout: its geometry is the layout's business
        int fontPoints = 0;    // its own font's size; 0 when it inherits the form's
    };
    struct LayoutRecord {
        QSize designSize;
        QSize minimumSize;
        std::vector<ComponentLayout> components;
    };

    TFormBorderStyle m_borderStyle;
    int m_pixelsPerInch = 96;
    bool m_showHints = true;
    bool m_escPressed = false;
    bool m_closing = false;
    std::unique_ptr<LayoutRecord> m_layout;
    std::unique_ptr<db::Transaction> m_transactionDAT;
    AppSignalHandlers m_appSignals;  // last: its handlers end before the members above
};

}  // namespace controls
