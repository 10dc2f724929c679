#include "core/syoriform.h"

#include "scriptedui.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using testing_support::ScriptedPresenter;

namespace {

// What the last form saw.
struct Seen {
    std::vector<std::string> params;
    bool modal = false;
    int executed = 0;
    bool hourglassWhilePreparing = false;
    bool hourglassWhileRunning = false;
    // Runs inside Execute, so a test can act while a screen is open; left empty, it is skipped.
    std::function<void()> duringExecute;
};
Seen seen;

// Looks only at the cursor on top of Qt's override stack; the pointer is null when no override is
// set, hence the check before shape().
bool hourglass() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// The starter frees only screens that are QObjects: these stand-ins are none, and their test frees
// them when it ends, as a screen frees itself when it closes.
std::vector<std::unique_ptr<ISyoriForm>> openForms;

// Each Tag value makes a distinct class. That matters because registration is remembered per
// class: two names need two tags to both be startable.
template <int Tag>
class FakeForm : public ISyoriForm {
public:
    FakeForm() { openForms.emplace_back(this); }
    int Execute(bool modal) override {
        seen.modal = modal;
        ++seen.executed;
        seen.hourglassWhileRunning = hourglass();
        if (seen.duringExecute) seen.duringExecute();
        return modal ? 1 : 0;
    }
    void SetParams(const std::vector<std::string>& params) override {
        seen.params = params;
        seen.hourglassWhilePreparing = hourglass();
    }
};

// A form whose creation starts another one, as a nested start during the hourglass would.
int nestedResult = 0;
class NestingForm : public FakeForm<99> {
public:
    // The base constructor has already put this form into openForms, so it is owned before the
    // nested start runs. The call falls inside the outer creation, while the hourglass is up.
    NestingForm() { nestedResult = SyoriKidouProc("TestSenkaku", 1, ""); }
};

class ThrowingForm : public FakeForm<98> {
public:
    int Execute(bool) override { throw std::runtime_error("broken"); }
};

// A screen as the widgets are one: a QObject whose "visible" says whether it is still shown after
// its run; it may free itself on closing, as a widget with Qt::WA_DeleteOnClose does.
struct ScreenRun {
    bool stillShown = false;
    bool freesItself = false;
    // Turns null by itself when the screen is destroyed, so the test can ask whether it was freed
    // without touching freed memory.
    QPointer<QObject> made;
};
ScreenRun screenRun;
class ScreenForm : public QObject, public ISyoriForm {
public:
    ScreenForm() { screenRun.made = this; }
    int Execute(bool) override {
        setProperty("visible", screenRun.stillShown);
        // The property must be set before this point, and nothing after it may use a member; the
        // return value is a constant.
        if (screenRun.freesItself) delete this;
        return 7;
    }
    void SetParams(const std::vector<std::string>&) override {}
};

// Runs during static initialisation, so the names exist before the first test and are registered
// once per process.
const bool registered = [] {
    RegisterSyoriForm<ScreenForm>("TestScreen");
    RegisterSyoriForm<FakeForm<1>>("TestSenkaku");
    RegisterSyoriForm<FakeForm<1>>("TestSecondName");  // the same class keeps its first name
    RegisterSyoriForm<FakeForm<2>>("TestTusin");
    RegisterSyoriForm<NestingForm>("TestNesting");
    RegisterSyoriForm<ThrowingForm>("TestThrowing");
    return true;
}();

class SyoriForms : public ::testing::Test {
protected:
    void SetUp() override { seen = Seen{}; }
    // An override left behind would make later starts be refused, so the balance is checked after
    // each test of this fixture. Clearing openForms then destroys the forms.
    void TearDown() override {
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
        openForms.clear();
    }
    ScriptedPresenter ui;
};

const char* const kNoInterface =
    "処理を起動するためのインターフェースが実装されていません。\rライブラリのロードに失敗した可能性があります。";

}  // namespace

TEST_F(SyoriForms, ModalStartHandsOverTheLinesAndFormStyle2) {
    ASSERT_TRUE(registered);
    // The lower-case name finds "TestSenkaku", so lookup ignores case. The five lines arrive split
    // at each \r, with FormStyle=2 appended last for a modal start; the 1 is what Execute(true)
    // returned.
    EXPECT_EQ(SyoriKidouProc("testsenkaku", 1, "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=12"), 1);
    EXPECT_EQ(seen.params, (std::vector<std::string>{"SyoriType=3", "JyokenSet=1", "DataType=-13", "CodeType=0",
                                                     "DataVerMajor=12", "FormStyle=2"}));
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.hourglassWhilePreparing);
    EXPECT_FALSE(seen.hourglassWhileRunning);
    EXPECT_EQ(SyoriFormStyle(seen.params), TSyoriFormStyle::Normal);
    EXPECT_EQ(SyoriParamValue(seen.params, "datatype"), "-13");
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SyoriForms, ModelessStartEndsWithFormStyle0) {
    // The trailing \r\n ends the line and adds no empty one, so FormStyle=0 follows directly.
    EXPECT_EQ(SyoriKidouProc("TestTusin", 0, "SyoriType=1\r\n"), 0);
    EXPECT_EQ(seen.params, (std::vector<std::string>{"SyoriType=1", "FormStyle=0"}));
    EXPECT_FALSE(seen.modal);
    EXPECT_EQ(SyoriFormStyle(seen.params), TSyoriFormStyle::MDIChild);
}

TEST_F(SyoriForms, UnknownNamesAndEmptyNames) {
    EXPECT_EQ(SyoriKidouProc("QvKihonWiz", 1, "SyoriType=1"), -1);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, kNoInterface);
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Error);
    // The second name of a class registered twice was not recorded.
    EXPECT_EQ(SyoriKidouProc("TestSecondName", 1, ""), -1);
    EXPECT_EQ(CreateSyoriForm("TestSecondName"), nullptr);
    // Emptied so that the check below sees only the empty name, which is refused with -1 but
    // without a message.
    ui.shown.clear();
    EXPECT_EQ(SyoriKidouProc("", 1, "SyoriType=1"), -1);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(seen.executed, 0);
}

TEST_F(SyoriForms, NoStartWhileTheHourglassShows) {
    // A start made while another is being prepared is refused silently.
    EXPECT_EQ(SyoriKidouProc("TestNesting", 1, ""), 1);
    // The variable starts at 0, so -1 shows that the nested start was really tried and refused;
    // executed stays at 1 because only the outer form ran.
    EXPECT_EQ(nestedResult, -1);
    EXPECT_EQ(seen.executed, 1);
    EXPECT_TRUE(ui.shown.empty());

    // So is one while some other work shows the hourglass.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    EXPECT_EQ(SyoriKidouProc("TestSenkaku", 1, ""), -1);
    // Must come before the next start, which would otherwise be refused as well.
    QGuiApplication::restoreOverrideCursor();

    // A running modal screen may start the next one.
    seen = Seen{};
    int inner = 0;
    seen.duringExecute = [&inner] {
        seen.duringExecute = nullptr;
        inner = SyoriKidouProc("TestTusin", 0, "");
    };
    EXPECT_EQ(SyoriKidouProc("TestSenkaku", 1, ""), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(seen.executed, 2);
}

// After a modal run the starter has to notice a screen that already deleted itself, or it would
// free it twice. A modeless screen is left alone even when it is not visible. The null check
// follows the call directly, so the freeing must be done by the time the starter returns.
TEST_F(SyoriForms, AScreenRunModallyIsFreedAfterItsRunUnlessItIsGoneOrStillShown) {
    struct Case {
        const char* name;
        int mode;
        bool stillShown, freesItself, freed;
    };
    for (const Case& c : std::vector<Case>{{"modal, closed", 1, false, false, true},
                                           {"modal, freed itself on closing", 1, false, true, true},
                                           {"modal, still shown", 1, true, false, false},
                                           {"modeless", 0, true, false, false},
                                           {"modeless, not shown", 0, false, false, false}}) {
        SCOPED_TRACE(c.name);
        screenRun = ScreenRun{c.stillShown, c.freesItself, nullptr};
        EXPECT_EQ(SyoriKidouProc("TestScreen", c.mode, ""), 7);
        EXPECT_EQ(screenRun.made.isNull(), c.freed);
        // Frees the screens the starter left alive; for the freed ones the pointer is null and
        // delete does nothing.
        delete screenRun.made.data();
    }
}

TEST_F(SyoriForms, CursorComesBackAfterAnException) {
    // The exception passes through the starter to the caller; the normal start that follows would
    // return -1 if an hourglass had remained.
    EXPECT_THROW(SyoriKidouProc("TestThrowing", 1, ""), std::runtime_error);
    EXPECT_EQ(SyoriKidouProc("TestSenkaku", 1, ""), 1) << "a failed start blocks no later one";
}

TEST(SyoriParams, LinesAndFormStyles) {
    // \r, \n and \r\n each count as one break, so the pair before d=4 yields no empty line,
    // whereas two \r in a row do.
    EXPECT_EQ(SyoriParamLines("a=1\rb=2\nc=3\r\nd=4"), (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}));
    EXPECT_EQ(SyoriParamLines("a=1\r"), (std::vector<std::string>{"a=1"}));
    EXPECT_EQ(SyoriParamLines("a=1\r\rb=2"), (std::vector<std::string>{"a=1", "", "b=2"}));
    EXPECT_TRUE(SyoriParamLines("").empty());
    // Without a FormStyle line the result is the same as for FormStyle=0.
    EXPECT_EQ(SyoriFormStyle({}), TSyoriFormStyle::MDIChild);
    EXPECT_EQ(SyoriFormStyle({"FormStyle=1"}), TSyoriFormStyle::MDIForm);
    EXPECT_EQ(SyoriFormStyle({"formstyle=7"}), TSyoriFormStyle::StayOnTop);
    EXPECT_EQ(SyoriParamValue({"SyoriType=3"}, "JyokenSet"), "");
}
