/*
 * Runs the folder, save and open dialogs through one installed presenter and applies the save rule
 * to what comes back. SelectFolder and ExecuteSaveDialog loop until the user cancels or a place is
 * settled, and a No to the documents folder question starts another round. CheckSaveFolder and
 * CheckSaveFilePath ask the same question once, for a path that came from elsewhere. The presenter
 * pointer is the only shared state and has to be set before the first dialog.
 */
#include "core/filedialogs.h"

#include "core/messages.h"
#include "core/shellfileops.h"
#include "core/sysfolders.h"
#include "platform/text.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ui {
namespace {
FileDialogPresenter* g_presenter = nullptr;
}

void setFileDialogPresenter(FileDialogPresenter* presenter) { g_presenter = presenter; }
FileDialogPresenter* fileDialogPresenter() { return g_presenter; }

}  // namespace ui

namespace {

const char* const kNoPermission =
    "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
    "代わりに［ドキュメント］フォルダに保存しますか？\r";

// The question of the save rule; true for Yes.
bool offerDocumentsFolder() {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Warning;
    r.text = kNoPermission;
    r.buttons = ui::MsgButtons::YesNo;
    r.source = "CheckSaveFolder";
    return ui::showMessage(r) == ui::mrYes;
}

// A bare name such as "a.txt" has no parent, so the current directory stands in; "/a.txt" gives
// "/". If the current directory cannot be determined, the result is empty.
std::string folderOf(const std::string& path) {
    fs::path p(path);
    std::string folder = p.parent_path().string();
    if (folder.empty()) {
        std::error_code ec;
        folder = fs::current_path(ec).string();
    }
    return folder;
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

bool SelectFolder(const std::string& title, std::string& path, bool ignoreAccountControl, const std::string& root) {
    ui::FileDialogPresenter* presenter = ui::fileDialogPresenter();
    if (!presenter) return false;
    ui::FolderDialogRequest request{title.empty() ? std::string("フォルダを選択して下さい") : title, path, root};
    for (;;) {
        std::optional<std::string> chosen = presenter->chooseFolder(request);
        if (!chosen) return false;
        path = *chosen;
        // The limit counts characters and not UTF-8 bytes, so 100 kanji (300 bytes) pass. It comes
        // before the save rule, which means the documents folder is not measured.
        if (text::charLength(path) > 255) {
            ui::MessageRequest r;
            r.kind = ui::MsgKind::Error;
            r.text = "選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r";
            r.source = "SelectFolder";
            ui::showMessage(r);
            return false;
        }
        if (ignoreAccountControl || !IsProtectedSaveFolder(path)) return true;
        if (offerDocumentsFolder()) {
            path = GetDocumentsFolder();
            return true;
        }
        // After No the dialog reopens at the refused folder, with title and root unchanged.
        request.startPath = path;
    }
}

bool SelectComputer(const std::string&, std::string&) { return false; }

bool ExecuteSaveDialog(TSaveDialog& dialog, std::string& path) {
    ui::FileDialogPresenter* presenter = ui::fileDialogPresenter();
    if (!presenter) return false;
    for (;;) {
        // Built anew in each round, because a No has stored the refused file in dialog.FileName
        // and the next dialog must start from it.
        ui::SaveDialogRequest request{dialog.Title,    dialog.Filter,     dialog.FilterIndex,   dialog.InitialDir,
                                      dialog.FileName, dialog.DefaultExt, dialog.OverwritePrompt};
        std::optional<std::string> chosen = presenter->chooseSaveFile(request);
        if (!chosen) return false;
        std::string file = *chosen;
        if (IsProtectedSaveFolder(folderOf(file))) {
            if (!offerDocumentsFolder()) {
                dialog.FileName = file;
                continue;
            }
            // Only the folder is replaced: "/a.txt" becomes the documents folder followed by
            // "/a.txt".
            file = AddTrailingDelimiter(GetDocumentsFolder()) + fileNameOf(file);
        }
        dialog.FileName = file;
        path = file;
        return true;
    }
}

bool ExecuteOpenDialog(TOpenDialog& dialog, std::string& path) {
    ui::FileDialogPresenter* presenter = ui::fileDialogPresenter();
    if (!presenter) return false;
    const ui::OpenDialogRequest request{dialog.Title,      dialog.Filter,   dialog.FilterIndex,
                                        dialog.InitialDir, dialog.FileName, dialog.DefaultExt};
    std::optional<std::string> chosen = presenter->chooseOpenFile(request);
    if (!chosen) return false;
    dialog.FileName = *chosen;
    path = *chosen;
    return true;
}

bool CheckSaveFolder(std::string& folder) {
    // The delimiter is added before the test, so folder comes back changed even when the answer is
    // false.
    folder = AddTrailingDelimiter(folder);
    if (!IsProtectedSaveFolder(folder)) return true;
    if (!offerDocumentsFolder()) return false;
    folder = GetDocumentsFolder();
    return true;
}

bool CheckSaveFilePath(std::string& path) {
    // CheckSaveFolder modifies its argument; working on a separate string leaves path as it was
    // when the user says No.
    std::string folder = folderOf(path);
    const std::string name = fileNameOf(path);
    if (!CheckSaveFolder(folder)) return false;
    // An accepted folder returns with its trailing "/" and the documents folder without one; this
    // brings both to the same form before the name is joined on.
    path = AddTrailingDelimiter(folder) + name;
    return true;
}
