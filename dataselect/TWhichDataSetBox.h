#pragma once
// TWhichDataSetBox ("データの持ち出し／持ち帰り"): asks whether a data set of the data server is to
// be taken out to this computer (0) or was taken out and is brought back (1). Calling order:
// create, Result 0, AlreadyTakenOut, Prepare(1), exec(); on 1 read Result.
#include "dataselect/formbase.h"

class QRadioButton;
namespace controls {
class TxPlButton;
}

class TWhichDataSetBox : public FormBase {
    Q_OBJECT

public:
    explicit TWhichDataSetBox(QWidget* parent = nullptr);

    int AlreadyTakenOut = 0;  // 1: the data set is taken out now
    int Result = 0;           // 0 take out, 1 bring back

    void Prepare(int flag);
    void btnOKClick();

    QRadioButton* btnMochidashi;
    QRadioButton* btnMochikaeri;
    controls::TxPlButton* btnOK;
    controls::TxPlButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
