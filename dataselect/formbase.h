#pragma once
// The base of the data-selection and sign-on dialogs and screens: the family's base dialog form,
// with two small helpers the forms here share.
#include "controls/TBSDI.h"

class TDataSelectFormBase : public controls::TBSDI {
    Q_OBJECT

public:
    // A fixed dialog (bsDialog) or a sizeable screen.
    explicit TDataSelectFormBase(QWidget* parent = nullptr, bool fixedDialog = true);

    // Design sizes at 96 pixels per inch, scaled to the screen.
    int s(int value) const;
    // Shows "%s画面の初期化に失敗しました。\r処理を終了します。" with the caption.
    void ShowInitFailure() const { ShowInitializeError(windowTitle()); }
};

using FormBase = TDataSelectFormBase;
