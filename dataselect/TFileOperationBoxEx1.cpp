/*
 * Puts two radio buttons around the base dialog's location fields, so that the user either picks a
 * place or takes the standard one. They are inserted by position into the layout the base
 * constructor built, so a change of order there must be followed here. btnOKClick records the
 * answer in Choice and runs the base check only for the first choice.
 */
#include "dataselect/TFileOperationBoxEx1.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxPlButton.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

TFileOperationBoxEx1::TFileOperationBoxEx1(QWidget* parent) : TFileOperationBox(parent) {
    setObjectName(QStringLiteral("FileOperationBoxEx1"));
    btnSelect1 = new QRadioButton(QStringLiteral("ファイルの場所を選択する"), this);
    btnSelect1->setObjectName(QStringLiteral("btnSelect1"));
    btnSelect2 = new QRadioButton(QStringLiteral("既定の場所から実行する"), this);
    btnSelect2->setObjectName(QStringLiteral("btnSelect2"));
    auto* v = static_cast<QVBoxLayout*>(layout());
    v->insertWidget(1, btnSelect1);
    // The layout now holds seven items: message, first choice, location label, location row, name
    // row, stretch and buttons. count() - 2 is therefore 5, between the name row and the stretch.
    v->insertWidget(v->count() - 2, btnSelect2);
    btnSelect1->setChecked(true);
    // The choices stand where they are shown: the first before the location, the second after it.
    setTabOrder(btnHistDelete, btnSelect1);
    setTabOrder(txtFileName, btnSelect2);
    setTabOrder(btnSelect2, btnOK);
    connect(btnSelect1, &QRadioButton::clicked, this, [this] { ApplyEnabling(); });
    connect(btnSelect2, &QRadioButton::clicked, this, [this] { ApplyEnabling(); });
}

void TFileOperationBoxEx1::Prepare(int flag) {
    // In the folder modes the second choice takes the place of the hidden file-name field.
    if (!fileMode()) {
        auto* v = static_cast<QVBoxLayout*>(layout());
        v->removeWidget(btnSelect2);
        // With btnSelect2 taken out, index 4 is the hidden name row, so the choice lands directly
        // below the location row. Removing it first makes repeated calls end in the same place.
        v->insertWidget(4, btnSelect2);
    }
    TFileOperationBox::Prepare(flag);
}

void TFileOperationBoxEx1::ApplySettings() {
    TFileOperationBox::ApplySettings();
    if (PositionPending) resize(width(), s(360));
    ApplyEnabling();
}

void TFileOperationBoxEx1::SetHints() {
    TFileOperationBox::SetHints();
    controls::setControlHint(btnSelect1, QStringLiteral("選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。|"
                                                        "選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。"));
    controls::setControlHint(
        btnSelect2,
        QStringLiteral("ｼｽﾃﾑが随所で行う自動ﾊﾞｯｸｱｯﾌﾟﾃﾞｰﾀを復元し、ﾃﾞｰﾀを元に戻す場合に選択します。|"
                       "「仕訳の全削除」、「仕訳のｲﾝﾎﾟｰﾄ」は処理実行時に実行前ﾃﾞｰﾀをﾊﾞｯｸｱｯﾌﾟするように設定されています。\r\n"
                       "［OK］を押すと現在のﾃﾞｰﾀをこれらの処理を実行する前の状態に戻す事ができます。\r\n"
                       "尚、ﾊﾞｯｸｱｯﾌﾟを取らずにこれらの処理を実行することも出来ますので、確実に実行前の状態に戻せるとは限りません。"));
}

void TFileOperationBoxEx1::SetSelect1Caption(const QString& text) { btnSelect1->setText(text); }
void TFileOperationBoxEx1::SetSelect2Caption(const QString& text) { btnSelect2->setText(text); }

// Any value but 2 selects the first choice. setChecked does not emit clicked, so the enabling has
// to be updated explicitly.
void TFileOperationBoxEx1::SetSelection(int choice) {
    (choice == 2 ? btnSelect2 : btnSelect1)->setChecked(true);
    ApplyEnabling();
}

void TFileOperationBoxEx1::ApplyEnabling() {
    const bool on = btnSelect1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblFileSelect, cmbFileSelect, btnSansyo, btnHistDelete, lblFileName, txtFileName})
        w->setEnabled(on);
}

bool TFileOperationBoxEx1::btnOKClick() {
    // The second choice skips the folder check and leaves Result and the history as they were, so
    // the caller must look at Choice before using Result.
    if (btnSelect2->isChecked()) {
        Choice = 2;
        return true;
    }
    Choice = 1;
    return TFileOperationBox::btnOKClick();
}
