#pragma once
// The general input box: one value as a text, a password, a combo-box entry, an amount in yen or
// a range of two era dates. The caller sets the fields, calls Prepare(1), exec()s the dialog and
// reads Value (or Date1 and Date2) when the result is 1 (OK); Cancel, Esc and the close box give
// 2. OK refuses an empty entry when Required, with a message, and the dialog stays open.
//
// A plain dialog rather than the base dialog form (it is asked for before any screen is up and
// keeps no saved size or history): it does itself what that form gives its dialogs: Esc closes,
// F12 presses OK, the focused control's hint shows in the hint memo, and the date edits take the
// era setting and the era table when the box is created.
#include "controls/appsignals.h"
#include "controls/events.h"
#include "platform/date.h"

#include <QColor>
#include <QDialog>
#include <QStringList>
#include <cstdint>

class QLabel;
class QPlainTextEdit;

namespace controls {

class TxCheckBox;
class TxComboBox;
class TxEdit;
class TxPlButton;
class TZelmarEdit;
class TZelmarExDateEdit;

class TInputDlgBox : public QDialog {
    Q_OBJECT

public:
    explicit TInputDlgBox(QWidget* parent = nullptr);

    int Mode = 0;  // 0 text, 1 password, 2 combo, 3 amount, 4 date range; others act as 0
    QString Caption;
    QString Message;
    QColor MessageColor;  // the form's text colour unless set
    QString Value;
    Date Date1, Date2;
    Date Date1Min, Date1Max, Date2Min, Date2Max;
    QString HintText;
    int MaxLength = 0;        // 0: no limit
    std::uint8_t ImeMode = 3;  // the input-method mode of the text and combo entry (0: off)
    bool Required = false;     // mode 1 always requires an entry
    QStringList Items;

    int CharFilter() const { return m_charFilter; }
    // 10 digits "-" "." only; 20 letters only; 30 letters and digits; 40 all but " * , / : ; < > ? \ |;
    // any other non-zero value lets every character pass; 0 removes the filter.
    void SetCharFilter(int filter);
    void Prepare(int flag);

    // The controls, named as on the form.
    QLabel* lblMain;
    QWidget* pnlText;
    TxEdit* txtInput;
    TxCheckBox* btnFuseji;
    QWidget* pnlCombo;
    TxComboBox* cmbInput;
    QWidget* pnlKingaku;
    TZelmarEdit* txtKingaku;
    QLabel* lblYen;
    QWidget* pnlDate;
    QLabel* lblFrom;
    QLabel* lblTo;
    TZelmarExDateEdit* txtHizuke1;
    TZelmarExDateEdit* txtHizuke2;
    QWidget* pnlBottom;
    QPlainTextEdit* HintArea;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;

    // Whether a character passes a filter of SetCharFilter (Enter always passes).
    static bool filterAccepts(int filter, QChar ch);

    void reject() override;  // Esc and the close box: result 2

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int s(int value) const;
    void okClick();
    void applyFuseji();
    void pressF12Button();
    void showControlHint(QWidget* focused);
    QWidget* entryOfMode() const;

    int m_charFilter = 0;
    int m_prepareFlag = 0;
    bool m_escPressed = false;
    AppSignalHandlers m_appSignals;  // last: its handlers end before the members above
};

// A hint as the base form shows it: "short|long"; the memo shows the long part.
void setControlHint(QWidget* widget, const QString& hint);
QString controlHint(const QWidget* widget);

}  // namespace controls
