#pragma once
// The one road of every message box and question. Logic asks through showMessage(); the screens'
// library installs the presenter that shows real boxes, and tests install one that answers.
// Results use the class library's modal-result numbers, which callers and stored code compare.
#include <string>
#include <vector>

namespace ui {

enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11,
};

enum class MsgKind { Error, Warning, Information, Confirmation, None };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, Custom };

struct MsgButton {
    std::string caption;
    int result = mrOk;
};

struct MessageRequest {
    MsgKind kind = MsgKind::Information;
    std::string text;           // "\r" separates lines, as the system writes its messages
    std::string caption;        // empty: the application title
    std::string details;        // optional details part ("[詳細情報]")
    MsgButtons buttons = MsgButtons::Ok;
    std::vector<MsgButton> customButtons;  // for MsgButtons::Custom
    int defaultResult = mrNone;  // the focused button; mrNone: the first
    std::string source;          // which box asks (for example "TMessageBox2"), for tests and logs
};

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int show(const MessageRequest& request) = 0;
};

// The presenter in use (not owned). With none installed, messages go to standard error and the
// default (or first) button's result is returned, so that headless tools never block.
void setMessagePresenter(MessagePresenter* presenter);
MessagePresenter* messagePresenter();

int showMessage(const MessageRequest& request);

// Shorthands for the standard message dialog.
void showError(const std::string& text, const std::string& details = {});
void showInformation(const std::string& text);
void showWarning(const std::string& text);
// True when the user answers Yes.
bool askYesNo(const std::string& text, bool defaultYes = true);

}  // namespace ui
