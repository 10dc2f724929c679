/*
 * Clicks through a wizard of stacked pages and checks page, labels, buttons and the order of its
 * callbacks. A Next click first asks OnNextClicking, which can forbid the step, then changes the
 * page if there is a further one, and last calls OnNextClick. The form writes each callback and
 * page change to one shared log, so a test compares the sequence as well as the result.
 */
#include "controls/TxWizard.h"
#include "support.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace controls;
using namespace controls_test;

namespace {

struct WizardForm {
    QWidget form;
    TxWizard* wizard = new TxWizard(&form);
    QPushButton* back = new QPushButton(&form);
    QPushButton* next = new QPushButton(&form);
    QLabel* header = new QLabel(&form);
    QLabel* info = new QLabel(&form);
    std::vector<std::string> log;

    explicit WizardForm(int pages) {
        for (int i = 0; i < pages; ++i) wizard->addWidget(new QWidget);
        // Fewer header lines than pages: the header keeps its text where a line is missing.
        wizard->setHeaderCaption({"H0", "H1"});
        wizard->setInfoCaption({"I0", "I1", "I2"});
        wizard->setBackButton(back);
        wizard->setNextButton(next);
        wizard->setLblHeader(header);
        wizard->setLblInfo(info);
        // The allow argument is left untouched, which lets the step go on. A "?" in the log would
        // mean that the sender was not the button clicked.
        wizard->OnNextClicking = [this](QObject* sender, bool finalState, bool&) {
            log.push_back(std::string("clicking:") + (finalState ? "final" : "step") + (sender == next ? "" : "?"));
        };
        wizard->OnNextClick = [this](QObject* sender, bool finalState) {
            log.push_back(std::string("click:") + (finalState ? "final" : "step") + (sender == next ? "" : "?"));
        };
        wizard->OnBackClick = [this](QObject* sender) { log.push_back(sender == back ? "back" : "back?"); };
        // Connected after the pages were added, so the log starts with the first move made by a
        // test.
        QObject::connect(wizard, &QStackedWidget::currentChanged, [this](int page) {
            // The page-changed event comes before the labels follow.
            log.push_back("page" + std::to_string(page) + ":" + header->text().toStdString());
        });
        // isVisible() is true only when the parents are shown as well, so the checks on the Back
        // button need the form on screen.
        form.show();
    }
};

}  // namespace

TEST(Wizard, NextAndBackWalkThePagesAndFinishOnTheLast) {
    WizardForm w(3);
    EXPECT_EQ(w.next->text(), "次へ(&N) >");
    EXPECT_EQ(w.back->text(), "< 戻る(&B)");
    EXPECT_FALSE(w.back->isVisible());
    EXPECT_EQ(w.header->text(), "H0");

    w.next->click();
    EXPECT_EQ(w.wizard->currentIndex(), 1);
    EXPECT_EQ(w.header->text(), "H1");
    EXPECT_EQ(w.info->text(), "I1");
    EXPECT_TRUE(w.back->isVisible());

    w.next->click();
    EXPECT_EQ(w.wizard->currentIndex(), 2);
    // Page 2 has no header line, so H1 stays, while the info list does have a third entry.
    EXPECT_EQ(w.header->text(), "H1");
    EXPECT_EQ(w.info->text(), "I2");
    EXPECT_EQ(w.next->text(), "完了(&F)");

    w.log.clear();
    w.next->click();  // on the last page: no move, the owner finishes
    EXPECT_EQ(w.wizard->currentIndex(), 2);
    // On the last page OnNextClicking still gets false; only OnNextClick is told that this is the
    // final click.
    EXPECT_EQ(w.log, (std::vector<std::string>{"clicking:step", "click:final"}));

    w.log.clear();
    w.back->click();
    EXPECT_EQ(w.wizard->currentIndex(), 1);
    EXPECT_EQ(w.next->text(), "次へ(&N) >");
    EXPECT_EQ(w.info->text(), "I1");
    w.back->click();
    EXPECT_EQ(w.wizard->currentIndex(), 0);
    EXPECT_FALSE(w.back->isVisible());
    EXPECT_EQ(w.header->text(), "H0");
    // "page0:H1" shows the order: the page has changed while the header still holds the old page's
    // text, and OnBackClick comes after that.
    EXPECT_EQ(w.log, (std::vector<std::string>{"page1:H1", "back", "page0:H1", "back"}));
}

TEST(Wizard, AVetoStopsTheStep) {
    WizardForm w(3);
    int vetoes = 0;
    // Replaces the logging handler of the form, so the log can stay empty only if neither the page
    // nor OnNextClick follows.
    w.wizard->OnNextClicking = [&](QObject*, bool, bool& allow) {
        ++vetoes;
        allow = false;
    };
    w.next->click();
    EXPECT_EQ(vetoes, 1);
    EXPECT_EQ(w.wizard->currentIndex(), 0);
    EXPECT_EQ(w.header->text(), "H0");
    EXPECT_FALSE(w.back->isVisible());
    EXPECT_TRUE(w.log.empty());  // no page change, no OnNextClick

    // Jumping straight to the last page leaves the Next caption as it was, and the vetoed click
    // does not update it.
    w.wizard->setCurrentIndex(2);
    w.next->click();
    EXPECT_EQ(w.next->text(), "次へ(&N) >");  // no caption change either
}

TEST(Wizard, OnePageFinishesAtOnce) {
    WizardForm w(1);
    EXPECT_EQ(w.next->text(), "完了(&F)");
    w.next->click();
    EXPECT_EQ(w.wizard->currentIndex(), 0);
    EXPECT_EQ(w.log, (std::vector<std::string>{"clicking:step", "click:final"}));
    // Back is hidden on the first page, so it is shown by hand; the click has no page to return to
    // and hides it again.
    w.back->setVisible(true);
    w.back->click();
    EXPECT_FALSE(w.back->isVisible());
}

TEST(Wizard, AFailingHandlerIsReported) {
    ScriptedPresenter presenter;
    // Declared before the form, so the presenter stays installed until the form is gone.
    PresenterScope scope(&presenter);
    WizardForm w(2);
    w.wizard->OnNextClick = [](QObject*, bool) { throw std::runtime_error("ページの準備に失敗しました。"); };
    w.next->click();
    // The page changes before the handler runs, and the exception does not undo it; it ends in the
    // presenter instead of leaving click().
    EXPECT_EQ(w.wizard->currentIndex(), 1);
    ASSERT_EQ(presenter.seen.size(), 1u);
    EXPECT_EQ(presenter.seen[0].text, "ページの準備に失敗しました。");
    EXPECT_EQ(presenter.seen[0].details, "TxWizard.NextClick");
}
