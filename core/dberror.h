#pragma once
// Reporting of database errors, and the two small message routines that go with it.
//
// Every routine that touches a database catches db::Error at the operation that knows what failed
// and hands it to HandleDbError with its source ("TDM.fnAccDefConnected") and the message for the
// user. HandleDbError appends two lines to ErrFbAccess.log and keeps them in ErrFbAccess.txt (log
// folder SystemDef.LogDir), shows the message with a details part, and after a lost connection
// (335544721) or an internal consistency check (335544333) ends the application after one message.
// ShowFbError is the older reporter of some balance reads: it shows the codes at once and keeps
// FB_ERROR.TXT / FB_ERROR.LOG in the installation folder (the log folder when that is not
// writable).
//
// The reporters never fail: a file they cannot write is reported on standard error and the
// message is still shown. Message texts use "\r" as line break; files are CP932 with CR LF.
#include "core/messages.h"
#include "db/error.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// source: class name, full stop, method name. message may be empty: the error is then only logged.
// Returns at once, doing nothing, once a fatal error has been reported (FatalDbErrorShown).
void HandleDbError(const db::Error& error, std::string_view source, std::string_view message);

// heading: a short name of the failed operation ("試算表読込").
void ShowFbError(const db::Error& error, std::string_view heading);

// The Japanese explanation of a Firebird status code, in full-width parentheses; " " for a code
// without one (335544721 included). 335544788 has its text only with SQL code -901, 336330817
// only with -902.
std::string FbErrorText(std::int32_t errorCode, std::int32_t sqlCode);
// The same for the error itself: where the explanation names the number its message was given
// (335544459: the transaction in limbo), the number stands in the marker's place.
std::string FbErrorText(const db::Error& error);

// Shows text in the standard message dialog of the given kind with an OK button; non-empty
// details follow after an empty line and "[詳細情報]". Nothing when both are empty.
void ShowDetailMsg(std::string_view text, std::string_view details, ui::MsgKind kind);

// Shows a comma-separated text one item per line (at most 51 items; the text is first cut at
// "//") in the standard message dialog of the given kind with an OK button.
void ShowMsgLines(std::string_view text, ui::MsgKind kind);

// What "end the application" means after a fatal database error. The default asks the Qt
// application to leave its event loops with exit code 1 once the current event has been handled
// (std::exit(1) when there is no application object). The start-up should not enter its event
// loop when FatalDbErrorShown is already set. An empty hook restores the default; tests replace it
// to observe the end. resetProcessState() restores the default.
using TerminateApplicationHook = std::function<void()>;
void SetTerminateApplicationHook(TerminateApplicationHook hook);
