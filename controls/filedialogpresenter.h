#pragma once
// The folder, open-file and save-file dialogs of core/filedialogs.h, shown with QFileDialog. The start-up
// installs one with ui::setFileDialogPresenter(); tests of screens may drive the dialogs it opens
// (they are modal QFileDialog windows, found with QApplication::activeModalWidget()).
#include "core/filedialogs.h"

#include <QString>

class QWidget;

class QtFileDialogPresenter : public ui::FileDialogPresenter {
public:
    std::optional<std::string> chooseFolder(const ui::FolderDialogRequest& request) override;
    std::optional<std::string> chooseSaveFile(const ui::SaveDialogRequest& request) override;
    std::optional<std::string> chooseOpenFile(const ui::OpenDialogRequest& request) override;

    // "Text files (*.txt)|*.txt|All files|*.*" -> "Text files (*.txt) (*.txt);;All files (*.*)".
    static QString qtFilter(const std::string& filter);
};
