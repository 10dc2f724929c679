/*
 * Runs the folder and save dialogs and the checks on a save location without opening a window. A
 * test queues the places the user would choose in `dialogs` and the buttons pressed in `messages`,
 * calls the routine, then compares its result, the path it hands back and the recorded requests.
 * Queues must be filled before the call. The records grow through a test unless cleared, so counts
 * cover all steps since the last clearing.
 */
#include "core/filedialogs.h"

#include "scriptedui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;
using testing_support::ScriptedPresenter;
using testing_support::TempDir;

namespace {

// Answers the dialogs from a script and records what they were asked.
class ScriptedDialogs : public ui::FileDialogPresenter {
public:
    // Registers itself as the presenter for the whole process. The destructor sets none rather
    // than the former one, so two of these must not overlap.
    ScriptedDialogs() { ui::setFileDialogPresenter(this); }
    ~ScriptedDialogs() override { ui::setFileDialogPresenter(nullptr); }
    std::optional<std::string> chooseFolder(const ui::FolderDialogRequest& r) override {
        folderRequests.push_back(r);
        return next();
    }
    std::optional<std::string> chooseSaveFile(const ui::SaveDialogRequest& r) override {
        saveRequests.push_back(r);
        return next();
    }
    // An empty queue answers like Cancel. Tests use this to cancel, and a routine that asks once
    // too often ends instead of hanging.
    std::optional<std::string> next() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<ui::FolderDialogRequest> folderRequests;
    std::vector<ui::SaveDialogRequest> saveRequests;
};

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The documents folder is redirected into the temporary folder, so the expected paths do
        // not depend on the user's home.
        docs = (tmp.path / "docs").string();
        setenv("RENDO_DOCUMENTS_DIR", docs.c_str(), 1);
    }
    void TearDown() override { unsetenv("RENDO_DOCUMENTS_DIR"); }
    TempDir tmp;
    std::string docs;
    ScriptedPresenter messages;
    ScriptedDialogs dialogs;
};

const char* const kQuestion =
    "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
    "代わりに［ドキュメント］フォルダに保存しますか？\r";

}  // namespace

TEST_F(FileDialogs, SelectFolderAppliesTheSaveRule) {
    const std::string work = (tmp.path / "work").string();
    // The root: the question; No opens the dialog again, where a normal folder is taken.
    dialogs.answers = {"/", work};
    messages.answers = {ui::mrNo};
    std::string path = "/start";
    EXPECT_TRUE(SelectFolder("", path));
    EXPECT_EQ(path, work);
    // Two requests show that No opened the dialog again. The empty title was replaced by the
    // standard one, and the incoming path became the start folder.
    ASSERT_EQ(dialogs.folderRequests.size(), 2u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "フォルダを選択して下さい");
    EXPECT_EQ(dialogs.folderRequests[0].startPath, "/start");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kQuestion);
    EXPECT_EQ(messages.shown[0].kind, ui::MsgKind::Warning);
    EXPECT_EQ(messages.shown[0].buttons, ui::MsgButtons::YesNo);

    // Yes takes the documents folder.
    dialogs.answers = {"/usr"};
    messages.answers = {ui::mrYes};
    EXPECT_TRUE(SelectFolder("保存先", path));
    EXPECT_EQ(path, docs);

    // Without the rule the root is taken at once.
    messages.shown.clear();
    dialogs.answers = {"/"};
    EXPECT_TRUE(SelectFolder("", path, true));
    EXPECT_EQ(path, "/");
    EXPECT_TRUE(messages.shown.empty());

    // Cancel leaves the path.
    path = work;
    // The answers above are used up, so this call meets an empty queue and counts as cancelled.
    EXPECT_FALSE(SelectFolder("", path));
    EXPECT_EQ(path, work);
}

TEST_F(FileDialogs, SelectFolderRefusesPathsOver255Characters) {
    const std::string base = "/" + std::string(200, 'a') + "/";
    // The base has 1 + 200 + 1 = 202 characters, so 53 more make 255, the longest accepted; one
    // more makes 256.
    const std::string ok255 = base + std::string(255 - base.size(), 'b');
    const std::string long256 = ok255 + "c";
    std::string path;
    dialogs.answers = {ok255};
    EXPECT_TRUE(SelectFolder("", path));
    EXPECT_EQ(path, ok255);
    dialogs.answers = {long256};
    EXPECT_FALSE(SelectFolder("", path));
    // Unlike Cancel, the refusal still hands back the path that was too long, so callers must go
    // by the return value.
    EXPECT_EQ(path, long256);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r");
    EXPECT_EQ(messages.shown[0].kind, ui::MsgKind::Error);
    // Characters, not bytes: 255 Japanese characters are accepted.
    std::string japanese = "/";
    // The slash and 254 characters make 255, though they take 763 bytes in UTF-8.
    for (int i = 0; i < 254; ++i) japanese += "あ";
    dialogs.answers = {japanese};
    EXPECT_TRUE(SelectFolder("", path));
}

TEST_F(FileDialogs, ExecuteSaveDialogOffersTheDocumentsFolder) {
    TSaveDialog dialog;
    dialog.Title = "保存";
    dialog.Filter = "XML (*.xml)|*.xml";
    dialog.FileName = "renkei.xml";
    std::string path;
    // Both places are refused. No to the first brings the dialog back; Yes to the second keeps the
    // file name and moves it to the documents folder.
    dialogs.answers = {"/renkei.xml", "/etc/renkei.xml"};
    messages.answers = {ui::mrNo, ui::mrYes};
    EXPECT_TRUE(ExecuteSaveDialog(dialog, path));
    EXPECT_EQ(path, docs + "/renkei.xml");
    EXPECT_EQ(dialog.FileName, path);
    ASSERT_EQ(dialogs.saveRequests.size(), 2u);
    EXPECT_EQ(dialogs.saveRequests[0].filter, "XML (*.xml)|*.xml");
    EXPECT_EQ(dialogs.saveRequests[0].fileName, "renkei.xml");
    EXPECT_EQ(messages.shown.size(), 2u);

    const std::string ok = (tmp.path / "out.xml").string();
    dialogs.answers = {ok};
    EXPECT_TRUE(ExecuteSaveDialog(dialog, path));
    EXPECT_EQ(path, ok);
    path = "unchanged";
    EXPECT_FALSE(ExecuteSaveDialog(dialog, path));
    EXPECT_EQ(path, "unchanged");
}

TEST_F(FileDialogs, CheckSaveFolderAndFilePath) {
    std::string folder = tmp.path.string();
    EXPECT_TRUE(CheckSaveFolder(folder));
    // An accepted folder comes back with a closing slash, whereas the documents folder put in its
    // place below has none.
    EXPECT_EQ(folder, tmp.path.string() + "/");
    EXPECT_TRUE(messages.shown.empty());

    // This path leads to the root only once the ".." is resolved, so comparing the text with "/"
    // would not catch it.
    folder = "/usr/../";
    messages.answers = {ui::mrNo};
    EXPECT_FALSE(CheckSaveFolder(folder));
    messages.answers = {ui::mrYes};
    EXPECT_TRUE(CheckSaveFolder(folder));
    EXPECT_EQ(folder, docs);

    std::string path = (tmp.path / "a.xml").string();
    EXPECT_TRUE(CheckSaveFilePath(path));
    EXPECT_EQ(path, (tmp.path / "a.xml").string());
    path = "/a.xml";
    messages.answers = {ui::mrYes};
    EXPECT_TRUE(CheckSaveFilePath(path));
    // Only the folder is replaced; the file name is kept. After No, below, the path stays as it
    // was.
    EXPECT_EQ(path, docs + "/a.xml");
    path = "/var/a.xml";
    messages.answers = {ui::mrNo};
    EXPECT_FALSE(CheckSaveFilePath(path));
    EXPECT_EQ(path, "/var/a.xml");

    std::string name = "server";
    EXPECT_FALSE(SelectComputer("", name));
    EXPECT_EQ(name, "server");
}
