/*
 * Asks for the data password in a modal TInputDlgBox: the request's texts, length limit and
 * character filter go into the box, and its result becomes the optional entry.
 */
#include "controls/passwordprompt.h"

#include "controls/TInputDlgBox.h"
#include "core/messages.h"

namespace controls {

std::optional<std::string> askPasswordWithInputBox(const TPasswordPromptRequest& request) {
    TInputDlgBox box(nullptr);
    box.Mode = 1;
    box.Caption = QString::fromStdString(request.Caption);
    box.Message = QString::fromStdString(request.Message);
    if (request.MessageInRed) box.MessageColor = QColor(255, 0, 0);
    box.Value.clear();
    box.MaxLength = request.MaxLength;
    box.ImeMode = 0;
    box.HintText = QString::fromStdString(request.Hint);
    box.SetCharFilter(request.CharFilter);
    box.Prepare(1);
    // Every result other than mrOk counts as a cancel and gives nullopt.
    if (box.exec() != ui::mrOk) return std::nullopt;
    return box.Value.toStdString();
}

void installPasswordPrompt() { SetPasswordPrompt(&askPasswordWithInputBox); }

}  // namespace controls
