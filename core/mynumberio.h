#pragma once
// My Number management of a company data set: the three settings in ACCREG (group "基本設定":
// "＃USE" 1 when the data set manages My Number, "＃KEY" the management password and "＃VALUE" a
// second protected value, both enciphered with EncipherText), the data set's log MYNUMBER_LOG of
// every event that moves My Number information, and the management-password question.
//
// Every statement runs in DM->IBTransactionDAT on DM->IBDatabaseDAT: an operation starts the
// transaction only when it is inactive and then ends it itself.
//
// Operations that take a host and a database file work on that data set: the file must exist
// (TDM::FExist in ConnectMode); its folder is the path without "/" + DataFile; when the company
// database is not connected it is connected to that folder for the operation and released
// afterwards (also after an error); when it is connected to that same database the connection is
// used. A connection to another data set is never used for it: the operation then does nothing.
#include "platform/date.h"

#include <cstdint>
#include <string>
#include <vector>

struct TMyNumberLogRec {
    Date FHizuke;            // day 0: "now" when the entry is added
    std::string FSerial;     // SystemDef.InstallID
    std::string FOpCode;     // SystemDef.OpCode in decimal
    std::string FOpName;
    std::string FHost;       // SystemDef.PCName
    std::uint8_t FState = 0;  // the event, 0-10
    std::string FProcName;   // the calling process
    std::string FComment;
};
using TMyNumberLogList = std::vector<TMyNumberLogRec>;

// The word of a state in the log comments ("**" for 0 and for states outside 0-10).
const char* MyNumberStateWord(int state);

class TMyNumberIO {
public:
    std::string LogShougou;    // company name of the data set whose log was read
    std::int32_t LogCount = 0;
    TMyNumberLogList LogList;
    TMyNumberLogRec CurLog;    // the entry written by the last clearing LoadSettings
    std::int32_t UseMyNumber = 0;  // "＃USE"
    std::string Password;      // "＃KEY", deciphered
    std::string KeyValue;      // "＃VALUE", deciphered

    // Fills a log entry for the signed-on operator (host cut to 60 bytes, process name to 40,
    // comment to 100, each trimmed).
    void MakeLog(TMyNumberLogRec& rec, int state, const std::string& procName) const;
    // Inserts the entry into the open company database; a time of day 0 becomes now (in rec). A
    // duplicate key is retried with a fresh time, four attempts in all. Failures are reported,
    // never thrown; true when the entry was added.
    bool AddLog(TMyNumberLogRec& rec);
    bool AddLogTo(TMyNumberLogRec& rec, const std::string& host, const std::string& dbFile);
    // The whole log of the open company database into LogList: order 1 newest first, else oldest
    // first. Failures are reported; false.
    bool LoadLogList(int order);
    bool LoadLogOf(const std::string& host, const std::string& dbFile);
    // Adds the entries of LogList that the data set lacks, when its company name is LogShougou.
    bool MergeLog(const std::string& host, const std::string& dbFile);
    bool DeleteLog(const TMyNumberLogRec& rec);

    // Reads the three settings; with the mode "MYNUMBER_CLEAR" (any letter case) also clears them
    // in the database and writes a log entry of state 3 (kept in CurLog). True when they were
    // read, and also when the file does not exist (nothing to read: all empty). False, with
    // nothing changed in the database, when the data set could not be read: it could not be
    // connected, another data set is connected, a database error, or a stored password or value
    // that does not decipher (it would be lost by the clearing).
    bool LoadSettings(const std::string& host, const std::string& dbFile, const std::string& mode,
                      const std::string& procName);
    // Writes the settings held back (only when UseMyNumber is 1) and removes the entry CurLog,
    // as one unit of work. A password or value that cannot be enciphered is an error: nothing is
    // written. Errors are thrown (db::Error, TextCipherError, std::runtime_error).
    void SaveSettings(const std::string& host, const std::string& dbFile);
};

// Asks the signed-on My Number administrator for the management password (at most three tries)
// and answers whether it matched stored exactly (blanks typed around it are ignored). False for
// an operator who is not a My Number administrator, for an empty stored password and when the
// question is cancelled.
bool CheckMyNumberPassword(const std::string& stored);

// Loads the installation's key of the protected-text cipher from the system database (SYSREG,
// operator 0) and installs it (SetProtectedTextKey), so that every computer and account that
// signs on to the installation reads the My Number settings of its data sets, also of those
// restored from a backup. The first to need it stores it: this computer's key file when it has
// one (the data it enciphered stays readable everywhere), a new key otherwise. False when the
// system database cannot give it; the key folder's file is then the only key.
bool LoadInstallationTextKey();
