#pragma once
// A page stack turned into a wizard: the form's Back and Next buttons move between the pages, two
// labels of the form show the header and explanation of the current page, the Next button reads
// "完了(&F)" on the last page, and the owner hears of every step. Next on the last page does not
// move: it reports FinalState true and the owner finishes. The buttons and labels are ordinary
// controls of the form, tied to the wizard by reference.
#include "controls/events.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

namespace controls {

// OnNextClicking: FinalState is always false here; clearing allowChange stops the step.
using TNextClickingEvent = std::function<void(QObject* sender, bool finalState, bool& allowChange)>;
using TNextClickEvent = std::function<void(QObject* sender, bool finalState)>;

class TxWizard : public QStackedWidget {
    Q_OBJECT

public:
    explicit TxWizard(QWidget* parent = nullptr);
    ~TxWizard() override;

    QString NextButtonCap() const { return m_nextButtonCap; }
    void setNextButtonCap(const QString& caption) { m_nextButtonCap = caption; }
    QString NextButtonFinCap() const { return m_nextButtonFinCap; }
    void setNextButtonFinCap(const QString& caption) { m_nextButtonFinCap = caption; }
    QString BackButtonCap() const { return m_backButtonCap; }
    void setBackButtonCap(const QString& caption) { m_backButtonCap = caption; }

    QAbstractButton* NextButton() const { return m_nextButton; }
    void setNextButton(QAbstractButton* button);
    QAbstractButton* BackButton() const { return m_backButton; }
    void setBackButton(QAbstractButton* button);
    QLabel* LblHeader() const { return m_lblHeader; }
    void setLblHeader(QLabel* label);
    QLabel* LblInfo() const { return m_lblInfo; }
    void setLblInfo(QLabel* label);

    // Line i belongs to page i; assigning copies the lines.
    const QStringList& HeaderCaption() const { return m_headerCaption; }
    void setHeaderCaption(const QStringList& lines) { m_headerCaption = lines; }
    const QStringList& InfoCaption() const { return m_infoCaption; }
    void setInfoCaption(const QStringList& lines) { m_infoCaption = lines; }

    TNotifyEvent OnBackClick;
    TNextClickingEvent OnNextClicking;
    TNextClickEvent OnNextClick;
    // The page stack's own page-changed event is currentChanged(int): it fires at the moment a step
    // changes the page, before the labels and buttons follow.

    // The two steps, as the buttons' clicks run them (sender: the button, or none).
    void NextStep(QObject* sender);
    void BackStep(QObject* sender);

private:
    void showPageCaptions();

    QString m_nextButtonCap = QStringLiteral("次へ(&N) >");
    QString m_nextButtonFinCap = QStringLiteral("完了(&F)");
    QString m_backButtonCap = QStringLiteral("< 戻る(&B)");
    QPointer<QAbstractButton> m_nextButton;
    QPointer<QAbstractButton> m_backButton;
    QPointer<QLabel> m_lblHeader;
    QPointer<QLabel> m_lblInfo;
    QMetaObject::Connection m_nextConnection;
    QMetaObject::Connection m_backConnection;
    QStringList m_headerCaption;
    QStringList m_infoCaption;
};

}  // namespace controls
