#pragma once
// The sign-on of an operator against the system database, without the dialog: connecting the
// system database with its diagnosis of a failed connection, the procedure LOGONUSERTEST, the
// operator values it leaves in SystemDef, and the entry password of the sister applications.
// Messages go through the shared message road; the logon dialog TLogonBox only adds its focus
// moves and its result.
#include <cstdint>
#include <string>
#include <vector>

namespace logon {

// What the dialog does after a sign-on attempt.
enum class Outcome {
    SignedOn,       // close with OK
    Stay,           // stay open (a message was shown, or nothing to say)
    FocusCode,      // stay open, focus on the operator code
    FocusPassword,  // stay open, focus on the password
    Failed,         // close with cancel: the program ends
};

// The typed entries of the normal sign-on.
struct Entry {
    int kind = 0;              // 0 stand-alone, 1 client/server, 2 terminal service
    std::string groupText;     // used only while SystemDef.GroupMode is set
    std::string codeText;      // operator code
    std::string password;      // as typed
};

// Disconnects the system database and connects it again with SystemDef's values; on a failure
// shows the diagnosis box (TMessage2InfoRec, information) and answers false.
bool ConnectSystemDatabase();
// The lines of the diagnosis box for a failed connection: a database error's code, the causes of
// an I/O or network error for the connection mode, or a database that another program's engine
// holds (in use).
std::vector<std::string> ConnectionFailureLines(bool databaseError, std::int32_t errorCode, std::int32_t sqlCode,
                                                const std::string& errorText, int connectMode);

// The normal sign-on (OK of the dialog): the mode's section, the code check, the server
// settings check, the connection, LOGONUSERTEST and the operator values. A refused sign-on
// leaves the system database disconnected.
Outcome NormalSignOn(const Entry& entry);

// The result row of LOGONUSERTEST (TE_LOGONUSERTEST in connection mode 2).
struct TestResult {
    std::int32_t num = 0;
    std::int32_t loginCode = 0;
    std::int32_t jobLevel = 0;
};
// Runs it in DM->IBTransactionDEF and commits, again after a lock conflict with another clerk
// (a few times); the sign-on is marked on the attachment (TDM::MarkSignOn) and the mark taken
// away again when the sign-on was refused. Database errors pass on.
TestResult RunLogonUserTest(std::int32_t groupId, std::int32_t opCode, std::int32_t appVersion,
                            const std::string& password);

// Entry-password mode (application kinds 1 to 3): the entry user code, the sign-on with the
// typed password, and reading and storing the entry password.
int EntryUserCode();
Outcome EntrySignOn(const std::string& password, bool officeKey);
bool GetEntryPassword(int code, std::string& password);
bool UpdatePassword(int code, const std::string& password);

// The server temporary folder of the server modes: the drive of SYSDIR followed by
// ServerTempDir where SYSDIR has a drive; else ServerTempDir when it is given from the root, and
// otherwise ServerTempDir below SYSDIR (which the server's data roots list). Empty in
// stand-alone mode.
std::string ServerTempFolder(int connectMode, const std::string& sysDir);

}  // namespace logon
