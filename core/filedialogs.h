#pragma once
// The folder, open-file and save-file choosers and the save rule, without widgets: the dialogs themselves
// are shown by a presenter that the screens' library installs (controls/QtFileDialogPresenter.h)
// and that tests replace with one that answers. Paths are UTF-8.
//
// The save rule: a folder that the user cannot save into ("/" and the system directories, see
// IsProtectedSaveFolder in core/shellfileops.h) is not accepted as it is; the user is asked
// "この場所に保存するアクセス許可がありません。..." (a warning with Yes and No) and offered the
// documents folder instead. It stands in for the rule of the original that protected the system
// drive's root under user account control, which has no counterpart here.
#include <optional>
#include <string>

namespace ui {

struct FolderDialogRequest {
    std::string title;
    std::string startPath;  // the folder selected when the dialog opens
    std::string root;       // browsing stays below it; empty: the whole file system
};

struct SaveDialogRequest {
    std::string title;
    std::string filter;      // "Text files (*.txt)|*.txt|All files|*.*", as the class library writes it
    int filterIndex = 1;     // from 1
    std::string initialDir;
    std::string fileName;
    std::string defaultExt;  // without the dot
    bool overwritePrompt = false;
};

struct OpenDialogRequest {
    std::string title;
    std::string filter;      // as SaveDialogRequest
    int filterIndex = 1;     // from 1
    std::string initialDir;
    std::string fileName;    // an existing file to select, or empty
    std::string defaultExt;  // without the dot
};

class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    // The chosen folder, or nullopt when the dialog was cancelled.
    virtual std::optional<std::string> chooseFolder(const FolderDialogRequest& request) = 0;
    // The chosen file, or nullopt when the dialog was cancelled.
    virtual std::optional<std::string> chooseSaveFile(const SaveDialogRequest& request) = 0;
    // An existing file, or nullopt when the dialog was cancelled. Presenters that do not offer
    // one answer cancelled.
    virtual std::optional<std::string> chooseOpenFile(const OpenDialogRequest&) { return std::nullopt; }
};

// The presenter in use (not owned). With none installed every dialog counts as cancelled, so
// that headless tools never block.
void setFileDialogPresenter(FileDialogPresenter* presenter);
FileDialogPresenter* fileDialogPresenter();

}  // namespace ui

// The class library's save dialog: what a caller sets before ExecuteSaveDialog. FileName holds
// the chosen file afterwards.
struct TSaveDialog {
    std::string Title;
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    bool OverwritePrompt = false;  // the ofOverwritePrompt option
};

// The class library's open dialog: what a caller sets before ExecuteOpenDialog. FileName holds
// the chosen file afterwards.
struct TOpenDialog {
    std::string Title;
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
};

// A folder browse dialog (title "フォルダを選択して下さい" when none is given), starting at path.
// True when a folder was chosen and path holds it. A chosen path longer than 255 characters shows
// "選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r" and
// answers false (path then holds it). Unless ignoreAccountControl, the save rule applies: Yes takes
// the documents folder, No opens the dialog again.
bool SelectFolder(const std::string& title, std::string& path, bool ignoreAccountControl = false,
                  const std::string& root = {});
// There is no network neighbourhood to browse here: always false, name unchanged.
bool SelectComputer(const std::string& title, std::string& name);
// Runs the save dialog with the save rule: for a file in a protected folder Yes makes path the
// documents folder, "/" and the chosen file name; No opens the dialog again. True when a file was
// confirmed; path (and dialog.FileName) then hold it.
bool ExecuteSaveDialog(TSaveDialog& dialog, std::string& path);
// Runs the open dialog (an existing file; no save rule). True when a file was chosen; path (and
// dialog.FileName) then hold it.
bool ExecuteOpenDialog(TOpenDialog& dialog, std::string& path);
// The save rule outside a dialog. folder gets a trailing "/"; a protected folder asks the
// question: Yes replaces it by the documents folder (no trailing "/") and answers true, No answers
// false. Any other folder answers true.
bool CheckSaveFolder(std::string& folder);
// CheckSaveFolder on the folder of path (the current folder for a bare file name); when true,
// path becomes that folder, "/" and the file name.
bool CheckSaveFilePath(std::string& path);
