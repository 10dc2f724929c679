#pragma once
// The base of this subsystem's dialogs and screens. The family's base dialog form (TBSDI) is
// being built in the controls library; until it is there, TDataSelectFormBase gives these forms
// the part of its behaviour they rely on, under its field names, so that moving them onto it is
// a change of the alias FormBase:
//   - Initialized (set as the last step of creation), PositionPending (cleared by Prepare),
//     KeepOnClose, AllowWithOtherProcesses, MenuNotify;
//   - the hint memo: the long part of the focused control's hint ("short|long");
//   - keys: Esc closes a dialog, F12 presses the registered F12Button when it is visible,
//     enabled and has a click handler;
//   - SetFormPosition(mode 3): centred on the screen.
#include <QDialog>

class QPlainTextEdit;

namespace controls { class TxPlButton; }

class TDataSelectFormBase : public QDialog {
    Q_OBJECT

public:
    explicit TDataSelectFormBase(QWidget* parent = nullptr, bool fixedDialog = true);

    bool Initialized = false;
    bool PositionPending = true;
    bool KeepOnClose = true;
    bool AllowWithOtherProcesses = false;
    bool MenuNotify = false;
    bool FocusF12Button = true;
    QPlainTextEdit* HintMemo = nullptr;
    controls::TxPlButton* F12Button = nullptr;

    // The memo shows the part of the control's hint after "|" (the whole hint without one).
    static void ShowControlHint(QWidget* control, QPlainTextEdit* memo);
    void SetFormPosition(int dx, int dy, int w, int h, int mode);
    // Design sizes at 96 pixels per inch, scaled to the screen.
    int s(int value) const;

    // Shows "%s画面の初期化に失敗しました。\r処理を終了します。" with the caption.
    void ShowInitFailure() const;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool isFixedDialog() const { return m_fixedDialog; }
    // Presses F12Button as the base form does; true when it was pressed.
    bool pressF12Button();

private:
    bool m_fixedDialog;
};

using FormBase = TDataSelectFormBase;
