/*
 * Runs real Qt file dialogs without a user. Each test first arms a timer with the steps to take,
 * then makes a chooser call, which blocks in the dialog's own event loop until those steps accept
 * or reject it. What the steps read from the open dialog lands in locals of the test, checked once
 * the call has returned. Files and folders live in a temporary directory that is removed at the
 * end of each test. The last test needs no dialog: it posts key events by hand and checks which of
 * them survive a discard.
 */
#include "controls/filedialogpresenter.h"
#include "controls/windowutils.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    // mkdtemp writes the generated name over the X's, so the template must be a writable array and
    // not a pointer to a literal.
    TempDir() {
        char tmpl[] = "/tmp/rendo-controls-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    // The error_code overload reports a failed removal through ec instead of throwing, which a
    // destructor must not do.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Runs act on the file dialog once it is open (the dialog's own event loop runs the timer).
void whenDialogOpens(std::function<void(QFileDialog*)> act) {
    // Lives on the heap because this function returns before the dialog exists. The lambda holds
    // its own copy of act, but anything act captures by reference must last until the chooser call
    // is over.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so a nested event loop in act cannot trigger it twice.
            // Deletion is deferred because the timer is still emitting its signal here.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start(20);
}

}  // namespace

TEST(QtFileDialogPresenter, FolderDialogStartsAtThePathAndAnswersTheChoice) {
    TempDir tmp;
    fs::create_directories(tmp.path / "data" / "001");
    QtFileDialogPresenter presenter;
    QString title, directory;
    whenDialogOpens([&](QFileDialog* d) {
        title = d->windowTitle();
        directory = d->directory().absolutePath();
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    auto chosen = presenter.chooseFolder({"保存先の選択", (tmp.path / "data" / "001").string(), {}});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (tmp.path / "data" / "001").string());
    EXPECT_EQ(title, "保存先の選択");
    // The dialog opens in the parent, data, with 001 as the choice, so accepting at once gives
    // back the requested folder and not a place inside it.
    EXPECT_EQ(directory.toStdString(), (tmp.path / "data").string());

    whenDialogOpens([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(presenter.chooseFolder({"", tmp.path.string(), {}}).has_value());

    // A root keeps the choice below it.
    whenDialogOpens([&](QFileDialog* d) { directory = d->directory().absolutePath(); static_cast<QDialog*>(d)->accept(); });
    // /usr lies outside the root tmp/data, so the root takes its place: the dialog opens in the
    // root's parent and accepting answers the root itself.
    chosen = presenter.chooseFolder({"", "/usr", (tmp.path / "data").string()});
    EXPECT_EQ(directory.toStdString(), tmp.path.string());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (tmp.path / "data").string());
}

TEST(QtFileDialogPresenter, SaveDialogTakesTheRequest) {
    TempDir tmp;
    QtFileDialogPresenter presenter;
    QStringList filters;
    QString selectedFilter;
    whenDialogOpens([&](QFileDialog* d) {
        filters = d->nameFilters();
        selectedFilter = d->selectedNameFilter();
        static_cast<QDialog*>(d)->accept();
    });
    ui::SaveDialogRequest r;
    r.title = "保存";
    r.filter = "XML ファイル (*.xml)|*.xml|すべて|*.*";
    // Counts from 1: index 2 selects the second pair, the one for all files.
    r.filterIndex = 2;
    r.initialDir = tmp.path.string();
    r.fileName = "renkei";
    r.defaultExt = "xml";
    auto chosen = presenter.chooseSaveFile(r);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (tmp.path / "renkei.xml").string()) << "the default extension is added";
    // The first description already shows (*.xml), so the pattern is not added again; the second
    // has none and gets (*.*).
    EXPECT_EQ(filters, (QStringList{"XML ファイル (*.xml)", "すべて (*.*)"})) << "one pattern list to a filter";
    EXPECT_EQ(selectedFilter, "すべて (*.*)");

    whenDialogOpens([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(presenter.chooseSaveFile(r).has_value());

    EXPECT_EQ(QtFileDialogPresenter::qtFilter("Text|*.txt;*.csv"), "Text (*.txt *.csv)");
    EXPECT_EQ(QtFileDialogPresenter::qtFilter(""), "");
    // The wizard's filter: a description that shows its pattern, in another case than the filter's.
    EXPECT_EQ(QtFileDialogPresenter::qtFilter("中間ﾌｧｲﾙ (*.xml)|*.XML|すべてのﾌｧｲﾙ(*.*)|*.*"),
              "中間ﾌｧｲﾙ (*.xml *.XML);;すべてのﾌｧｲﾙ (*.*)");
}

TEST(QtFileDialogPresenter, OpenDialogAsksForAnExistingFile) {
    TempDir tmp;
    { std::FILE* f = std::fopen((tmp.path / "zaimu.fbk").c_str(), "w"); std::fclose(f); }
    QtFileDialogPresenter presenter;
    // Both start at values other than the expected ones, so the checks below can pass only if the
    // steps ran.
    QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString directory;
    whenDialogOpens([&](QFileDialog* d) {
        accept = d->acceptMode();
        mode = d->fileMode();
        directory = d->directory().absolutePath();
        static_cast<QDialog*>(d)->accept();
    });
    ui::OpenDialogRequest r;
    r.title = "ファイルの選択";
    r.filter = "バックアップ (*.fbk)|*.FBK|すべてのﾌｧｲﾙ(*.*)|*.*";
    // No initial directory is given: the dialog takes it from the full path of the file.
    r.fileName = (tmp.path / "zaimu.fbk").string();
    auto chosen = presenter.chooseOpenFile(r);
    EXPECT_EQ(accept, QFileDialog::AcceptOpen);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(directory.toStdString(), tmp.path.string());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (tmp.path / "zaimu.fbk").string());

    whenDialogOpens([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(presenter.chooseOpenFile(r).has_value());
}

TEST(WindowUtils, DiscardInputAndFindWindows) {
    struct KeyCounter : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    } window;
    window.setWindowTitle("連動テスト");
    window.show();
    // The event queue takes ownership of a posted event, hence new. Nothing is delivered until
    // processEvents, which leaves room for the discard in between.
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    DiscardInputMessages(&window);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 0) << "the queued key was dropped";
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 1) << "later keys arrive";

    // A modal window being shown: a key queued for the window behind it goes as well.
    QWidget modal;
    // The modality alone matters here, since this widget is never shown.
    modal.setWindowModality(Qt::ApplicationModal);
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
    DiscardInputMessages(&modal);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 1) << "the key would have reached the window behind";
    QWidget other;
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    DiscardInputMessages(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 2) << "a window that is not modal drops only its own";

    EXPECT_EQ(FindTargetWindow("", "連動テスト"), &window);
    EXPECT_EQ(FindTargetWindow("QWidget", "連動テスト"), &window);
    EXPECT_EQ(FindTargetWindow("QDialog", "連動テスト"), nullptr) << "both must match";
    EXPECT_EQ(FindTargetWindow("Desktop", ""), nullptr);
    EXPECT_EQ(FindTargetWindow("", ""), nullptr);
    // There is no result to check; both calls just have to return, also for a null window.
    ForceForegroundWindow(&window);
    ForceForegroundWindow(nullptr);
}
