// The file and folder choice dialogs as widgets: which file dialog the browse button opens and
// with what, what OK answers and keeps in the folder history, and the location choice of the
// restore variant.
#include "core/filedialogs.h"
#include "controls/TxPlButton.h"
#include "dataselect/TFileOperationBox.h"
#include "dataselect/TFileOperationBoxEx1.h"
#include "dataselect/folderhistory.h"
#include "platform/inifile.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"

#include <QApplication>
#include <QTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <deque>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Answers the file dialogs from a script and keeps what they were asked.
struct ScriptedFiles : ui::FileDialogPresenter {
    // Registers itself as the one file dialog presenter for the whole process. The destructor sets
    // none instead of bringing back an earlier one, so two of these must not overlap in a test.
    ScriptedFiles() { ui::setFileDialogPresenter(this); }
    ~ScriptedFiles() override { ui::setFileDialogPresenter(nullptr); }
    std::optional<std::string> chooseFolder(const ui::FolderDialogRequest& r) override {
        folders.push_back(r);
        return next();
    }
    std::optional<std::string> chooseSaveFile(const ui::SaveDialogRequest& r) override {
        saves.push_back(r);
        return next();
    }
    std::optional<std::string> chooseOpenFile(const ui::OpenDialogRequest& r) override {
        opens.push_back(r);
        return next();
    }
    // The three dialog kinds draw on one queue in the order the box asks. An exhausted queue
    // answers nullopt, which the box takes as a cancelled dialog, so a test cancels simply by
    // queuing nothing.
    std::optional<std::string> next() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<ui::FolderDialogRequest> folders;
    std::vector<ui::SaveDialogRequest> saves;
    std::vector<ui::OpenDialogRequest> opens;
};

// Adds to the process state of the base a private ini folder, a backup folder with one file in it
// and the scripted file dialogs. No database is made, as these boxes work on paths and the history
// file alone.
class FileOperation : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        // The base resets the process state, so IniDir is set only after it.
        DataSelectTest::SetUp();
        SystemDef.IniDir = (tmp.path() / "ini").string();
        fs::create_directories(SystemDef.IniDir);
        backups = tmp.path() / "backups";
        fs::create_directories(backups);
        // The content is irrelevant; the file has to exist, because the browse button passes its
        // full path to the open dialog only then. The temporary stream closes at the end of the
        // statement.
        std::ofstream(backups / "zaimu.fbk") << "x";
    }
    // A box with the history "history.ini" [DataBackFolder].
    template <class Box>
    void setUp(Box& box, int mode) {
        // The modes as the tests use them: 0 browses with the open dialog, 1 with the save dialog,
        // 2 and 3 answer a folder without a file name.
        box.Mode = mode;
        box.HistoryOn = true;
        box.HistoryFile = "history.ini";
        box.HistorySection = "DataBackFolder";
        box.Caption = QStringLiteral("データの復元");
        box.DefaultFolder = backups.string();
        box.DefaultFileName = "zaimu.fbk";
        box.DefaultExt = "fbk";
        box.FilterText = "バックアップファイル";
        // Comes last, after the fields above are filled: the tests expect the folder box to show
        // DefaultFolder as soon as this returns.
        box.Prepare(1);
    }
    // The box gets the bare name "history.ini" and resolves it against IniDir, so this is the file
    // it reads and writes.
    std::string historyFile() const { return (fs::path(SystemDef.IniDir) / "history.ini").string(); }
    testsupport::TempDir tmp{"rendo-fileop"};
    fs::path backups;
    ScriptedFiles files;
};

}  // namespace

TEST_F(FileOperation, BrowsingAnExistingFileUsesTheOpenDialog) {
    TFileOperationBox box;
    setUp(box, 0);
    // No history has been written yet, so the text can only come from DefaultFolder.
    EXPECT_EQ(box.cmbFileSelect->currentText().toStdString(), backups.string());
    EXPECT_TRUE(box.txtFileName->isVisibleTo(&box));

    const fs::path other = tmp.path() / "other";
    // The folder "other" is never created on disk. The box just splits the answered path: "other"
    // goes to the folder box and "old.fbk" to the file name.
    files.answers.push_back((other / "old.fbk").string());
    box.btnSansyoClick();
    ASSERT_EQ(files.opens.size(), 1u);
    EXPECT_TRUE(files.saves.empty()) << "choosing an existing file is not a save";
    const ui::OpenDialogRequest& r = files.opens[0];
    EXPECT_EQ(r.title, "ファイルの選択");
    // Built from FilterText and DefaultExt: "fbk" appears as given in the label and in capitals in
    // the pattern, followed by a fixed entry for all files.
    EXPECT_EQ(r.filter, "バックアップファイル (*.fbk)|*.FBK|すべてのﾌｧｲﾙ(*.*)|*.*");
    EXPECT_EQ(r.fileName, (backups / "zaimu.fbk").string()) << "the start path, as the file exists";
    EXPECT_EQ(r.defaultExt, "fbk");
    EXPECT_EQ(box.cmbFileSelect->currentText().toStdString(), other.string());
    EXPECT_EQ(box.cmbFileSelect->itemText(0).toStdString(), other.string()) << "a new folder goes on top";
    EXPECT_EQ(box.txtFileName->text(), "old.fbk");

    // A file name that is not there: the dialog starts in the folder box's folder instead.
    box.txtFileName->setText(QStringLiteral("missing.fbk"));
    // The single queued answer was used up by the first click, so this one gets nullopt.
    box.btnSansyoClick();  // cancelled
    ASSERT_EQ(files.opens.size(), 2u);
    EXPECT_TRUE(files.opens[1].fileName.empty());
    EXPECT_EQ(files.opens[1].initialDir, other.string());
    EXPECT_EQ(box.txtFileName->text(), "missing.fbk") << "a cancelled dialog changes nothing";
}

// OK is the next Tab after the location (and the file name), and Enter in either is OK.
TEST_F(FileOperation, EnterInTheFieldsIsOkAndOkIsTheNextTab) {
    const fs::path chosen = tmp.path() / "chosen";
    fs::create_directories(chosen);
    // Mode 3 takes Enter in the location and answers the folder itself. Mode 1 takes it in the
    // file name and answers the folder joined with "zaimu.fbk", the DefaultFileName from setUp.
    struct Case {
        int mode;
        bool inFileName;
        std::string result;
    } cases[] = {
        {3, false, chosen.string()},
        {1, true, (chosen / "zaimu.fbk").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TFileOperationBox box;
        setUp(box, c.mode);
        QWidget* afterTab = nullptr;
        // Has to be arranged before exec(), which blocks until the dialog closes. The captured
        // references stay valid because exec() returns within the same round of the loop.
        controls_test::whenModal([&](QDialog*) {
            QLineEdit* location = box.cmbFileSelect->lineEdit();
            location->setFocus();
            location->setText(QString::fromStdString(chosen.string()));
            QTest::keyClick(location, Qt::Key_Tab);
            if (c.inFileName) QTest::keyClick(box.txtFileName, Qt::Key_Tab);
            // Read before Enter is sent, since Enter closes the dialog and the focus would no
            // longer tell where Tab led.
            afterTab = box.focusWidget();
            QTest::keyClick(c.inFileName ? box.txtFileName : location, Qt::Key_Return);
            if (box.isVisible()) box.done(-1);  // Enter did nothing: the case fails rather than hangs
        });
        EXPECT_EQ(box.exec(), 1);
        EXPECT_EQ(afterTab, static_cast<QWidget*>(box.btnOK));
        EXPECT_EQ(box.Result, c.result);
    }
}

TEST_F(FileOperation, SavingBrowsesWithTheSaveDialogAndOkKeepsTheHistory) {
    TFileOperationBox box;
    setUp(box, 1);
    files.answers.push_back((backups / "new.fbk").string());
    box.btnSansyoClick();
    ASSERT_EQ(files.saves.size(), 1u);
    EXPECT_TRUE(files.opens.empty());
    EXPECT_EQ(files.saves[0].title, "名前を付けて保存");
    EXPECT_EQ(files.saves[0].fileName, (backups / "zaimu.fbk").string());
    EXPECT_EQ(box.txtFileName->text(), "new.fbk");

    // OK without a file name stays open and writes nothing.
    box.txtFileName->setText(QStringLiteral("　 "));
    // The name is a full-width blank followed by an ordinary one, so the box must count both as
    // empty.
    EXPECT_FALSE(box.btnOKClick());
    EXPECT_TRUE(ui.saw("ファイル名を入力または[参照]ボタンより選択して下さい。"));
    // A missing file shows that the name is checked before the history is written.
    EXPECT_FALSE(fs::exists(historyFile()));

    box.txtFileName->setText(QStringLiteral("new.fbk"));
    ASSERT_TRUE(box.btnOKClick());
    // "new.fbk" does not exist in the folder: saving accepts a name that is not there yet.
    EXPECT_EQ(box.Result, (backups / "new.fbk").string());
    // The history keeps the folder, not the full path of the file.
    EXPECT_EQ(platform::IniFile(historyFile()).readString("DataBackFolder", "HIST1"), backups.string());

    // The next opening offers the folder from the history.
    TFileOperationBox again;
    setUp(again, 2);
    EXPECT_FALSE(again.txtFileName->isVisibleTo(&again)) << "a folder mode has no file name";
    ASSERT_GE(again.cmbFileSelect->count(), 1);
    EXPECT_EQ(again.cmbFileSelect->itemText(0).toStdString(), backups.string());
    ASSERT_TRUE(again.btnOKClick());
    EXPECT_EQ(again.Result, backups.string());
}

TEST_F(FileOperation, TheRestoreVariantChoosesTheLocationOrTheStandardOne) {
    TFileOperationBoxEx1 box;
    setUp(box, 0);
    // Selection 2 is the standard location and locks both fields; selection 1 opens them again.
    box.SetSelection(2);
    EXPECT_FALSE(box.cmbFileSelect->isEnabled());
    EXPECT_FALSE(box.txtFileName->isEnabled());
    // With the name emptied, OK can succeed only if the base checks are skipped.
    box.txtFileName->clear();
    EXPECT_TRUE(box.btnOKClick()) << "the standard location needs no file";
    EXPECT_EQ(box.Choice, 2);
    EXPECT_FALSE(fs::exists(historyFile()));

    box.SetSelection(1);
    EXPECT_TRUE(box.cmbFileSelect->isEnabled());
    // The name is still empty from the clear() above, which is what makes the base refuse.
    EXPECT_FALSE(box.btnOKClick()) << "the chosen location runs the base checks";
    box.txtFileName->setText(QStringLiteral("zaimu.fbk"));
    ASSERT_TRUE(box.btnOKClick());
    EXPECT_EQ(box.Choice, 1);
    EXPECT_EQ(box.Result, (backups / "zaimu.fbk").string());
}

// Deleting the history asks first and starts on No: only Yes clears it.
TEST_F(FileOperation, TheHistoryIsDeletedOnlyOnYes) {
    // Written once, before the loop, so the cases build on each other: the two that decline must
    // leave both folders for the next, and Yes has to come last.
    folderhistory::Write(historyFile(), "DataBackFolder", {backups.string(), tmp.path().string()});
    struct Case {
        // The fixture has a member named ui as well; before "::" the compiler looks only for
        // namespaces and types, so ui::MessageRequest still finds the namespace.
        std::function<int(const ui::MessageRequest&)> answer;
        const char* what;
        int left;
    };
    const std::vector<Case> cases = {
        {nullptr, "the default answer", 2},
        {[](const ui::MessageRequest&) { return ui::mrNo; }, "No", 2},
        {[](const ui::MessageRequest&) { return ui::mrYes; }, "Yes", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFileOperationBox box;
        setUp(box, 2);
        // An empty function makes the presenter return the request's own default result, so the
        // first case tests which button the question starts on.
        ui.answer = c.answer;
        ui.seen.clear();
        box.btnHistDeleteClick();
        EXPECT_TRUE(ui.saw("履歴を削除します。よろしいですか？"));
        // Yes leaves one entry of the two, not none. Only the number is checked here, not which
        // folder remains.
        EXPECT_EQ(static_cast<int>(folderhistory::Read(historyFile(), "DataBackFolder").size()), c.left);
    }
}
