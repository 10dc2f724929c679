/*
 * Offers two radio buttons and returns the choice as a number in Result. Prepare turns the
 * caller's AlreadyTakenOut and Result into the enabled and preselected buttons, so both must be
 * set before it. OK writes Result back and closes with 1, while Cancel closes with 2 and leaves
 * Result alone.
 */
#include "dataselect/TWhichDataSetBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxPlButton.h"
#include "controls/TxRadioButton.h"
#include "controls/eventguard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

TWhichDataSetBox::TWhichDataSetBox(QWidget* parent) : FormBase(parent, true) {
    setObjectName(QStringLiteral("WhichDataSetBox"));
    setWindowTitle(QStringLiteral("データの持ち出し／持ち帰り"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(s(16), s(12), s(16), s(16));
    v->setSpacing(s(8));
    v->addWidget(new QLabel(QStringLiteral("データの処理方法:"), this));
    // The family's radio buttons: Enter moves on to OK, where a second Enter confirms.
    btnMochidashi = new controls::TxRadioButton(this);
    btnMochidashi->setText(QStringLiteral("データを持ち出します"));
    btnMochidashi->setObjectName(QStringLiteral("btnMochidashi"));
    btnMochikaeri = new controls::TxRadioButton(this);
    btnMochikaeri->setText(QStringLiteral("データを持ち帰りました"));
    btnMochikaeri->setObjectName(QStringLiteral("btnMochikaeri"));
    v->addWidget(btnMochidashi);
    v->addWidget(btnMochikaeri);
    // Room between the choice and its buttons, which stand clear of the bottom edge.
    v->addSpacing(s(12));
    // Takes up the spare height, so the button row stays at the bottom when the form is taller
    // than its contents.
    v->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new controls::TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnCancel = new controls::TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    for (auto* b : {btnOK, btnCancel}) {
        b->setFixedSize(s(90), s(28));
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(btnOK, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TWhichDataSetBox.btnOKClick", [this] { btnOKClick(); }); });
    connect(btnCancel, &controls::TxPlButton::clicked, this, [this] { done(2); });
    // Never smaller than its contents, in whatever font the form is shown.
    v->setSizeConstraint(QLayout::SetMinimumSize);
    // Measured only now because the hint has to count all widgets added above. With a scale of 1
    // and a hint of 300 x 190, the form opens at 340 x 190.
    const QSize wanted = v->sizeHint();
    resize(std::max(s(340), wanted.width()), std::max(s(170), wanted.height()));
    Initialized = true;
}

// The argument is not used; what the dialog shows depends on the two public fields alone.
void TWhichDataSetBox::Prepare(int) {
    controls::setControlHint(btnMochidashi, QStringLiteral("データの処理方法を選択します。|データを持ち出すため、「データ選択（サーバ）」画面で選択した場所にあるデータをコンピュータ内のデータエリアへコピーします。"));
    controls::setControlHint(btnMochikaeri, QStringLiteral("データの処理方法を選択します。|データを持ち帰ったため、「データ選択（サーバ）」画面で選択した場所へコンピュータ内のデータエリアよりコピーします。"));
    controls::setControlHint(btnOK, QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    controls::setControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // A data set that is out cannot be taken out a second time, so only bringing it back stays
    // open.
    btnMochidashi->setEnabled(AlreadyTakenOut != 1);
    btnMochikaeri->setEnabled(true);
    // The state outweighs the caller's wish: with AlreadyTakenOut 1 and Result 0 the second button
    // is still checked, since the first is disabled. Checking one button unchecks the other, as
    // both have the same parent.
    if (AlreadyTakenOut == 1 || Result == 1) btnMochikaeri->setChecked(true);
    else btnMochidashi->setChecked(true);
    PositionPending = false;
}

void TWhichDataSetBox::btnOKClick() {
    // A button counts only when it is both enabled and checked. Result has to be written before
    // done returns control to the caller.
    if (btnMochidashi->isEnabled() && btnMochidashi->isChecked()) Result = 0;
    else if (btnMochikaeri->isEnabled() && btnMochikaeri->isChecked()) Result = 1;
    else Result = 0;
    done(1);
}

void TWhichDataSetBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    if (btnMochidashi->isEnabled()) btnMochidashi->setFocus();
    else if (btnMochikaeri->isEnabled()) btnMochikaeri->setFocus();
    // A choice is made by the keyboard here: its focus frame shows from the start, not only
    // after the first key.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

// Swallows F1 to F8 and F12 so that the base form's key handling never sees them; all other keys,
// Enter and Esc included, go on to it.
void TWhichDataSetBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F8) || key == Qt::Key_F12) {
        event->accept();
        return;
    }
    FormBase::keyPressEvent(event);
}
