/*
 * Each choose method builds a QFileDialog on the stack, owned by the active window, runs it
 * modally and returns the cleaned path, or nullopt when the user cancels. Open and save share
 * applyFileRequest(), which gets its name filters from qtFilter(). chooseFolder() adds a signal
 * handler and a retry loop that hold the choice below the request's root.
 */
#include "controls/filedialogpresenter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <filesystem>

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The window the dialog belongs to: the active one, as the original used the foreground window.
QWidget* ownerWindow() { return QApplication::activeWindow(); }

// Both paths are cleaned first, so "/a/b/../c" is compared as "/a/c". The root itself counts as
// below.
bool isBelow(const QString& path, const QString& root) {
    const QString p = QDir::cleanPath(path);
    const QString r = QDir::cleanPath(root);
    // The added slash keeps "/data2" from passing as below "/data"; a root such as "/" already
    // ends in one.
    return p == r || p.startsWith(r.endsWith('/') ? r : r + '/');
}

}  // namespace

QString QtFileDialogPresenter::qtFilter(const std::string& filter) {
    const QStringList parts = qs(filter).split('|');
    QStringList filters;
    // Parts are taken in pairs, description then patterns. A last part without a partner is
    // dropped, so an empty filter gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        QStringList patterns;
        // A description that shows its patterns, "中間ﾌｧｲﾙ (*.xml)", keeps one list in
        // parentheses: its own patterns and the filter's, each once.
        static const QRegularExpression shown(QStringLiteral("^(.*?)\\s*\\(([^()]*)\\)$"));
        const QRegularExpressionMatch m = shown.match(name);
        if (m.hasMatch()) {
            name = m.captured(1);
            patterns = m.captured(2).split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        }
        // Patterns already shown in the description are skipped: "Text (*.txt)|*.txt;*.csv"
        // becomes "Text (*.txt *.csv)".
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            if (!patterns.contains(p.trimmed())) patterns << p.trimmed();
        filters << name + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

std::optional<std::string> QtFileDialogPresenter::chooseFolder(const ui::FolderDialogRequest& request) {
    QFileDialog dialog(ownerWindow(), qs(request.title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString root = qs(request.root);
    QString start = qs(request.startPath);
    // With a root given, a missing start folder or one outside the root is replaced by the root.
    if (!root.isEmpty() && (start.isEmpty() || !isBelow(start, root))) start = root;
    if (!start.isEmpty()) {
        // The start folder itself is selected, as the browse dialog of the original did.
        QFileInfo info(start);
        // To select a folder the dialog must open its parent: for "/data/work" it opens "/data"
        // and selects "work". A path that does not exist is passed on as it is.
        dialog.setDirectory(info.exists() ? info.absolutePath() : start);
        if (info.exists()) dialog.selectFile(info.fileName());
    }
    if (!root.isEmpty()) {
        // Browsing stays below the caller's root.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, root](const QString& dir) {
            if (!isBelow(dir, root)) dialog.setDirectory(root);
        });
    }
    // The signal handler covers browsing, not the final choice, so the result is checked too. A
    // choice outside the root shows the dialog again, at the root, until the user picks a folder
    // below it or cancels.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        const QString chosen = QDir::cleanPath(files.first());
        if (root.isEmpty() || isBelow(chosen, root)) return chosen.toStdString();
        dialog.setDirectory(root);
    }
}

namespace {

// What the open and save dialogs share: filters, default extension, start folder and file.
void applyFileRequest(QFileDialog& dialog, const std::string& filter, int filterIndex, const std::string& defaultExt,
                      const std::string& initialDir, const std::string& fileName) {
    const QString filters = QtFileDialogPresenter::qtFilter(filter);
    if (!filters.isEmpty()) {
        const QStringList list = filters.split(";;");
        dialog.setNameFilters(list);
        // filterIndex counts from 1, so 2 selects list[1]; 0 or a number past the end leaves the
        // dialog's own choice.
        if (filterIndex >= 1 && filterIndex <= list.size()) dialog.selectNameFilter(list[filterIndex - 1]);
    }
    if (!defaultExt.empty()) dialog.setDefaultSuffix(qs(defaultExt));
    // A file name with a folder wins over the initial folder, as in the class library.
    std::filesystem::path name(fileName);
    if (name.has_parent_path()) dialog.setDirectory(qs(name.parent_path().string()));
    else if (!initialDir.empty()) dialog.setDirectory(qs(initialDir));
    // The folder part was handled above, so just the bare name is selected in it.
    if (!fileName.empty()) dialog.selectFile(qs(name.filename().string()));
}

}  // namespace

std::optional<std::string> QtFileDialogPresenter::chooseOpenFile(const ui::OpenDialogRequest& request) {
    QFileDialog dialog(ownerWindow(), qs(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    applyFileRequest(dialog, request.filter, request.filterIndex, request.defaultExt, request.initialDir, request.fileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QDir::cleanPath(files.first()).toStdString();
}

std::optional<std::string> QtFileDialogPresenter::chooseSaveFile(const ui::SaveDialogRequest& request) {
    QFileDialog dialog(ownerWindow(), qs(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The Qt option is the negative of the request's flag: with overwritePrompt false, an existing
    // file is accepted without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    applyFileRequest(dialog, request.filter, request.filterIndex, request.defaultExt, request.initialDir, request.fileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QDir::cleanPath(files.first()).toStdString();
}
