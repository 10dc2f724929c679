// Forms and controls that follow the application's focus, destroyed while the focus moves to a
// live widget: nothing reaches the object that is going. (What a form's handler would read there
// is gone already; the sanitizer build, scripts/sanitize, sees such a read even where it writes
// nothing.)
#include "controls/TBSDI.h"
#include "controls/TInputDlgBox.h"
#include "controls/TZelmarExDateEdit.h"
#include "controls/TxEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace controls;

namespace {

// A dialog of the base form with a hint memo and a control that has a hint.
class HintForm : public TBSDI {
public:
    HintForm() : TBSDI(nullptr, bsDialog) {
        setObjectName("frmHint");
        resize(400, 200);
        edit = new QLineEdit(this);
        edit->setGeometry(16, 16, 200, 24);
        setControlHint(edit, "コード|取引先のコードを入力します。");
        memo = new QPlainTextEdit(this);
        memo->setGeometry(16, 100, 360, 60);
        HintMemo = memo;
        KeepOnClose = true;
        InitPeriodControls();
        Initialized = true;
    }
    QLineEdit* edit;
    QPlainTextEdit* memo;
};

// A child that hands the focus on to another widget on its way out, as a part whose exit moves
// the focus does. Deleted with its parent, it moves the focus while the parent is being
// destroyed, after the parent's own members are gone.
class HandsFocusOn : public QWidget {
public:
    explicit HandsFocusOn(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    ~HandsFocusOn() override {
        if (next) next->setFocus(Qt::OtherFocusReason);
    }
    QPointer<QWidget> next;
};

// One object under test: doomed is deleted, and the focus moves to target, a live widget, while
// it is being destroyed; writes counts what reached the object meanwhile.
struct Follower {
    std::unique_ptr<QWidget> window;  // the window that stays
    QWidget* doomed = nullptr;
    QWidget* target = nullptr;
};

bool activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// The window a form was opened over takes the focus back as soon as it learns that the form is
// gone: while the form is still being destroyed.
Follower formOverAWindow(QWidget* form, QWidget* focusedInForm) {
    Follower f;
    f.window = std::make_unique<QWidget>();
    auto* live = new QLineEdit(f.window.get());
    EXPECT_TRUE(activate(f.window.get()));
    EXPECT_TRUE(activate(form));
    focusedInForm->setFocus();
    QWidget* window = f.window.get();
    QObject::connect(form, &QObject::destroyed, window, [window, live] {
        QApplication::setActiveWindow(window);
        live->setFocus(Qt::ActiveWindowFocusReason);
    });
    f.doomed = form;
    f.target = live;
    return f;
}

}  // namespace

TEST(AppSignals, AFormOrControlDestroyedWhileTheFocusMovesToALiveWidgetHearsNothing) {
    struct Case {
        const char* name;
        std::function<Follower(int& writes)> make;
    };
    const Case cases[] = {
        {"a form of the base form: its hint memo",
         [](int& writes) {
             auto* form = new HintForm;
             QObject::connect(form->memo, &QPlainTextEdit::textChanged, [&writes] { ++writes; });
             return formOverAWindow(form, form->edit);
         }},
        {"the input box: its hint area",
         [](int& writes) {
             auto* box = new TInputDlgBox;
             QObject::connect(box->HintArea, &QPlainTextEdit::textChanged, [&writes] { ++writes; });
             box->Prepare(1);
             return formOverAWindow(box, box->txtInput);
         }},
        {"a date edit in a window that stays: its entry handler",
         [](int& writes) {
             Follower f;
             f.window = std::make_unique<QWidget>();
             auto* before = new QLineEdit(f.window.get());
             auto* edit = new TZelmarExDateEdit(f.window.get());
             edit->move(0, 40);
             auto* mover = new HandsFocusOn(edit);
             auto* target = new QLineEdit(edit);
             mover->next = target;
             edit->OnEnter = [&writes](QObject*) { ++writes; };
             EXPECT_TRUE(activate(f.window.get()));
             before->setFocus();
             f.doomed = edit;
             f.target = target;
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int writes = 0;
        Follower f = c.make(writes);
        QCoreApplication::processEvents();
        writes = 0;
        bool moved = false;
        QObject probe;
        QObject::connect(qApp, &QApplication::focusChanged, &probe,
                         [&](QWidget*, QWidget* now) { moved = moved || now == f.target; });
        delete f.doomed;
        EXPECT_TRUE(moved) << "the focus did not move to the live widget: the case shows nothing";
        EXPECT_EQ(writes, 0);
    }
}
