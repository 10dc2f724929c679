/*
 * Steps a page stack from two outside buttons: a click runs NextStep or BackStep, which moves the
 * page, then refreshes the labels, then adjusts the buttons, and last tells the owner. Both steps
 * run inside guardHandler, handlers included. Buttons and labels are held by guarded pointers, so
 * each use checks for null first.
 */
#include "controls/TxWizard.h"

#include "controls/eventguard.h"

#include <QAbstractButton>
#include <QLabel>

namespace controls {

TxWizard::TxWizard(QWidget* parent) : QStackedWidget(parent) {}

TxWizard::~TxWizard() {
    disconnect(m_nextConnection);
    disconnect(m_backConnection);
}

void TxWizard::setNextButton(QAbstractButton* button) {
    // Drops the former button's link first, so that button no longer moves the pages.
    disconnect(m_nextConnection);
    m_nextButton = button;
    if (!button) return;
    m_nextConnection = connect(button, &QAbstractButton::clicked, this, [this, button] { NextStep(button); });
    button->setText(count() == 1 ? m_nextButtonFinCap : m_nextButtonCap);
}

void TxWizard::setBackButton(QAbstractButton* button) {
    disconnect(m_backConnection);
    m_backButton = button;
    if (!button) return;
    m_backConnection = connect(button, &QAbstractButton::clicked, this, [this, button] { BackStep(button); });
    // Hidden until NextStep has moved forward and there is a page to return to.
    button->setVisible(false);
    button->setText(m_backButtonCap);
}

void TxWizard::setLblHeader(QLabel* label) {
    m_lblHeader = label;
    if (label && currentIndex() >= 0 && currentIndex() < m_headerCaption.size())
        label->setText(m_headerCaption.at(currentIndex()));
}

void TxWizard::setLblInfo(QLabel* label) {
    m_lblInfo = label;
    if (label && currentIndex() >= 0 && currentIndex() < m_infoCaption.size())
        label->setText(m_infoCaption.at(currentIndex()));
}

void TxWizard::showPageCaptions() {
    // A label whose list has no line for the page keeps its text.
    const int page = currentIndex();
    if (m_lblHeader && page >= 0 && page < m_headerCaption.size()) m_lblHeader->setText(m_headerCaption.at(page));
    if (m_lblInfo && page >= 0 && page < m_infoCaption.size()) m_lblInfo->setText(m_infoCaption.at(page));
}

void TxWizard::NextStep(QObject* sender) {
    guardHandler("TxWizard.NextClick", [&] {
        // With three pages, index 2 is last (3 == 2 + 1). An empty stack has index -1, so 0 == 0
        // also counts as last and nothing moves.
        const bool atLast = count() == currentIndex() + 1;
        bool finalState = false;
        bool allowChange = true;
        if (OnNextClicking) OnNextClicking(sender, false, allowChange);
        // Leaves only the lambda: page, labels and captions stay, and OnNextClick is not raised.
        if (!allowChange) return;
        if (count() == 1 || atLast) {
            finalState = true;
        } else {
            setCurrentIndex(currentIndex() + 1);
            showPageCaptions();
            if (m_backButton) m_backButton->setVisible(true);
        }
        // Tested again after the move: going from index 1 to 2 of three pages sets the final
        // caption on arrival, while finalState stays false until the next click.
        if (count() == currentIndex() + 1 && m_nextButton) m_nextButton->setText(m_nextButtonFinCap);
        if (OnNextClick) OnNextClick(sender, finalState);
    });
}

void TxWizard::BackStep(QObject* sender) {
    guardHandler("TxWizard.BackClick", [&] {
        if (count() == 1 || currentIndex() == 0) {
            if (m_backButton) m_backButton->setVisible(false);
        } else {
            setCurrentIndex(currentIndex() - 1);
            showPageCaptions();
            if (m_nextButton) m_nextButton->setText(m_nextButtonCap);
        }
        // Hides Back on arrival at the first page, without waiting for another click.
        if (currentIndex() == 0 && count() > 1 && m_backButton) m_backButton->setVisible(false);
        if (OnBackClick) OnBackClick(sender);
    });
}

}  // namespace controls
