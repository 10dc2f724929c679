/*
 * Forwards each password question to one process-wide prompter, kept as a plain pointer that is
 * never deleted here, so the prompter must outlive its installation. A process state reset
 * uninstalls it.
 */
#include "core/passwordprompt.h"

#include "core/accrecord.h"

namespace ui {
namespace {

PasswordPrompter* g_prompter = nullptr;

const bool g_registered = [] {
    registerProcessStateReset([] { g_prompter = nullptr; });
    return true;
}();

}  // namespace

void setPasswordPrompter(PasswordPrompter* prompter) { g_prompter = prompter; }
PasswordPrompter* passwordPrompter() { return g_prompter; }

std::optional<std::string> askPassword(const PasswordPromptRequest& request) {
    if (!g_prompter) return std::nullopt;
    return g_prompter->askPassword(request);
}

}  // namespace ui
