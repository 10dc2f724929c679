#pragma once
// The detail message box: a main text in a chosen colour, a scrolling memo of detail lines, OK and
// Cancel panel buttons and an optional agreement check box. Callers set the fields, call
// Prepare(1) and exec(); exec asks through ui::showMessage (source "TMessageBox", the box itself
// reachable through currentMessageExchange()), so that tests can answer it.
// A plain dialog rather than the base dialog form: a message can come before any screen is up,
// and the box keeps no saved size or history. Esc cancels, F12 presses OK, and it is centred on
// its owner (or the screen).
#include <QColor>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

namespace controls {

class TxCheckBox;
class TxPlButton;

class TMessageBox : public QDialog {
    Q_OBJECT

public:
    explicit TMessageBox(QWidget* parent = nullptr);

    int Kind = 0;  // 0 OK and Cancel; 1 one OK; 2 OK gated by the agreement; 3 agreement not gating
    QString Caption;
    QString MainText;
    QColor MainColor;
    QString AgreeCaption = QStringLiteral("同意する");
    int Position = 7;  // the class library's form position; 7 centres on the owner form

    void SetDetailLines(const QStringList& lines) { m_details = lines; }
    const QStringList& DetailLines() const { return m_details; }
    void Prepare(int flag);

    // Through the installed presenter; the widget presenter calls execBox.
    int exec() override;
    int execBox();

    QLabel* lblMain;
    QPlainTextEdit* MessageArea;
    TxCheckBox* cboxAgree;
    QWidget* pnlBottom;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;

    void reject() override;  // Esc and the close box: result 2

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int s(int value) const;
    void layoutControls();
    void place();
    void pressF12Button();

    QStringList m_details;
    int m_prepareFlag = 0;
    QSize m_designSize;
};

}  // namespace controls
