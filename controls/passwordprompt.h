#pragma once
// The data-password question of core/passwordprompt.h shown in the input box (TInputDlgBox in
// password mode: masked entry with its show-characters switch, the letter-and-digit filter, the
// input method off, centred on the screen).
#include "core/passwordprompt.h"

namespace controls {

// The entry, or nullopt when the box was cancelled.
std::optional<std::string> askPasswordWithInputBox(const TPasswordPromptRequest& request);
// Installs askPasswordWithInputBox for the rest of the program (the start-up calls it once the
// QApplication exists).
void installPasswordPrompt();

}  // namespace controls
