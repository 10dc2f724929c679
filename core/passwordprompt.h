#pragma once
// The one road of the password questions that logic asks (the My Number management password).
// Logic describes the input box it needs; the screens' library installs a prompter that shows it
// (the general input box in password mode), and tests install one that answers.
#include <optional>
#include <string>

namespace ui {

struct PasswordPromptRequest {
    std::string caption;
    std::string message;
    bool messageInRed = false;  // false: the window-text colour
    std::string hintText;
    int maxLength = 0;          // 0: no limit
    int charFilter = 0;         // the input box's character filter (30: letters and digits)
    int imeMode = 0;            // 0: input method disabled
};

class PasswordPrompter {
public:
    virtual ~PasswordPrompter() = default;
    // The text typed, or nullopt when the box was closed without OK.
    virtual std::optional<std::string> askPassword(const PasswordPromptRequest& request) = 0;
};

// The prompter in use (not owned). With none installed every question counts as cancelled, so
// that headless tools never block. resetProcessState() removes it.
void setPasswordPrompter(PasswordPrompter* prompter);
PasswordPrompter* passwordPrompter();

// Asks through the installed prompter.
std::optional<std::string> askPassword(const PasswordPromptRequest& request);

}  // namespace ui
