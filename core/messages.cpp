/*
 * Answers message requests by one of three routes, tried in this order: a fixed answer once the
 * program is asked to end, the installed presenter, or standard error with the default button's
 * result. The shorthands only build a request and pass it to showMessage, so the order holds for
 * them too. The presenter is a plain global pointer: whoever installs one must take it out with
 * nullptr before destroying it.
 */
#include "core/messages.h"

#include "platform/termination.h"

#include <cstdio>

namespace ui {
namespace {
MessagePresenter* g_presenter = nullptr;

int firstResult(const MessageRequest& r) {
    switch (r.buttons) {
    case MsgButtons::Ok: case MsgButtons::OkCancel: return mrOk;
    case MsgButtons::YesNo: case MsgButtons::YesNoCancel: return mrYes;
    case MsgButtons::RetryCancel: return mrRetry;
    case MsgButtons::AbortRetryIgnore: return mrAbort;
    case MsgButtons::Custom: return r.customButtons.empty() ? mrOk : r.customButtons.front().result;
    }
    return mrOk;
}

MessageRequest requestOf(MsgKind kind, const std::string& text) {
    MessageRequest r;
    r.kind = kind;
    r.text = text;
    return r;
}
}  // namespace

void setMessagePresenter(MessagePresenter* presenter) { g_presenter = presenter; }
MessagePresenter* messagePresenter() { return g_presenter; }

// The answer of a question nobody is asked because the program is ending: the way that goes no
// further.
int endingResult(const MessageRequest& r) {
    switch (r.buttons) {
    case MsgButtons::Ok: return mrOk;
    case MsgButtons::OkCancel: case MsgButtons::RetryCancel: case MsgButtons::YesNoCancel: return mrCancel;
    case MsgButtons::YesNo: return mrNo;
    case MsgButtons::AbortRetryIgnore: return mrAbort;
    case MsgButtons::Custom: break;
    }
    // Custom buttons get here; with no default and no buttons, firstResult ends at mrOk.
    return r.defaultResult != mrNone ? r.defaultResult : firstResult(r);
}

int showMessage(const MessageRequest& request) {
    // Asked to end: no box waits for an answer any more.
    if (platform::terminationRequested()) return endingResult(request);
    if (g_presenter) return g_presenter->show(request);
    // A carriage return alone would send a terminal back to the start of the same line, so the
    // copy written out has line feeds.
    std::string t = request.text;
    for (char& c : t)
        if (c == '\r') c = '\n';
    std::fprintf(stderr, "%s\n", t.c_str());
    if (!request.details.empty()) std::fprintf(stderr, "%s\n", request.details.c_str());
    return request.defaultResult != mrNone ? request.defaultResult : firstResult(request);
}

void showError(const std::string& text, const std::string& details) {
    MessageRequest r = requestOf(MsgKind::Error, text);
    r.details = details;
    showMessage(r);
}

void showInformation(const std::string& text) { showMessage(requestOf(MsgKind::Information, text)); }

void showWarning(const std::string& text) { showMessage(requestOf(MsgKind::Warning, text)); }

bool askYesNo(const std::string& text, bool defaultYes) {
    MessageRequest r = requestOf(MsgKind::Confirmation, text);
    r.buttons = MsgButtons::YesNo;
    r.defaultResult = defaultYes ? mrYes : mrNo;
    // Even with defaultYes true this answers false once the program is ending, because
    // endingResult gives mrNo for YesNo.
    return showMessage(r) == mrYes;
}

}  // namespace ui
