#pragma once
// The question for a data set's password, without widgets: TDM::CheckDataPassword asks through
// the prompt installed here. The screens' library installs one that shows the input box
// (controls::installPasswordPrompt, controls/passwordprompt.h); tests install one that answers.
// With none installed the answer is "cancelled", so a protected data set is never opened
// unasked.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct TPasswordPromptRequest {
    std::string Caption;          // "パスワードの確認"
    std::string Message;          // the line above the entry
    bool MessageInRed = false;    // red after a wrong entry, else the window-text colour
    int MaxLength = 8;            // characters
    int CharFilter = 30;          // the input box's filter: 30 letters A-Z, a-z and digits
    std::string Hint;             // shown in the box's hint memo
    int Attempt = 1;              // 1 to 3
};

// The entry as typed, or nullopt when the user cancelled.
using TPasswordPrompt = std::function<std::optional<std::string>(const TPasswordPromptRequest&)>;

void SetPasswordPrompt(TPasswordPrompt prompt);
std::optional<std::string> AskPassword(const TPasswordPromptRequest& request);
