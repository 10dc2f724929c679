#pragma once
// The shell file operations of the shared function module, on Linux: delete (optionally into the
// trash), copy and move of files and folders, with the rule that protects the root, the system
// directories and the home folder itself.
//
// A path is judged after normalising it: made absolute, "." and ".." and doubled or trailing "/"
// removed, and once more with its links resolved; it is refused when either form is protected.
// A last component with wildcards ("*", "?") is judged by its folder.
#include <string>
#include <string_view>
#include <system_error>

// The shell's operation numbers.
inline constexpr int FO_MOVE = 1;
inline constexpr int FO_COPY = 2;
inline constexpr int FO_DELETE = 3;
inline constexpr int FO_RENAME = 4;

// False for an empty path (after trimming), "/", a system directory (the top-level folders of the
// file system such as /usr, /etc, /var, /home, /tmp, and the main folders below /usr and /var such
// as /usr/lib, /var/lib), anything inside /proc, /sys and /dev, and the user's home folder itself.
// Folders below those (other than the three pseudo file systems) are allowed.
bool IsShellTargetAllowed(std::string_view path);

// The save rule's folders: "/" and the system directories as above (not the home folder, where
// saving is normal). A save into one of them is offered the documents folder instead.
bool IsProtectedSaveFolder(std::string_view folder);

// operation 3 deletes the file or folder (with its contents; links are removed, not followed),
// into the user's trash when allowUndo is set. operation 4 (rename) is accepted for the refusal
// rule but, having no target, does nothing and answers false; other operations answer false at
// once. A protected path shows "ルート・システムディレクトリは、削除できません。<%s> " (or
// "...変更できません。<%s> " for operation 4) as an error and answers false. A failure (also a
// missing path) is shown as an error when showErrors is set. True on success.
bool ShFileOpDelete(std::string_view path, int operation, bool allowUndo, bool showErrors);

// operation 1 moves, operation 2 copies source to target; others answer false. Source may end in
// a wildcard name ("folder/*", "folder/vqacc.*"): every match goes into the target folder, which is
// created when missing. A single source goes into target when target is an existing folder, else
// becomes target (missing parent folders are created). Existing files are replaced, each through
// a temporary file. A copy onto itself or of a folder into itself is refused. Both paths must pass
// IsShellTargetAllowed, else "指定ディレクトリ[%s->%s]の複写・移動はできません。 " is shown as an
// error. Failures are shown as errors. True when everything was done.
bool ShFileOpCopy(std::string_view source, std::string_view target, int operation);

// Copies one file over target (created or replaced through a temporary file); false on any
// failure, also for a copy onto itself. Shows nothing.
bool FileCopy(std::string_view source, std::string_view target);
// The same, with the reason of a failure in why.
bool FileCopy(std::string_view source, std::string_view target, std::error_code& why);

// Moves a file or folder into the user's trash the way the freedesktop.org trash rules
// describe it ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash: the item under files/, its
// original path and deletion time in info/<name>.trashinfo). An item on another file system is
// copied into the trash and then removed. False, with a reason in error, on failure; the item is
// then where it was.
bool MoveToTrash(std::string_view path, std::string* error = nullptr);
