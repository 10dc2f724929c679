#pragma once
// The communication settings of the open company data set as the settings screen loads and
// stores them: the communication ID and password of relay exchange and the cloud share (ACCDEF1
// WEB_HOLDER, PASWORD and CLOUD_LINE), those of the cash book (TUSIN_ID row 1), and the
// analysis-service switch (ACCREG 通信設定/クラウド区分). Logic only; the statements run on DM's
// company connection. Nothing here writes an ID or a password to a log.
#include <string>

// The ID as entered: three groups of four in "xxxx-xxxx-xxxx" (blanks as spaces); the stored
// form joins characters 1-4, 6-9 and 11-14.
std::string JoinConId(const std::string& editText);
// A stored ID shown again with hyphens when it holds exactly 12 characters after every space is
// removed; else empty.
std::string ShowConId(const std::string& stored);

// What the settings store: an ID that is empty, or 12 ASCII letters and digits; a password of up
// to 6 ASCII letters and digits (or empty).
bool ConIdStorable(const std::string& joinedId);
bool PasswordStorable(const std::string& password);

struct TTusinSetteiValues {
    std::string Password;
    std::string Holder;  // as stored
};

// Mode 2: TUSIN_ID row 1; other modes ACCDEF1 row 1. False when no row came back or the read
// failed (reported, source "TUSIN_ID").
bool LoadTusinSettei(int mode, TTusinSetteiValues& values);

// Stores the password and the joined ID (mode 2 trimmed, into TUSIN_ID; mode 5 with the cloud
// line; other modes ACCDEF1's two columns) and updates AccInf. errorText: the message of a failed
// write (reported, rolled back, false).
bool SaveTusinSettei(int mode, const std::string& password, const std::string& joinedId, int cloudLine,
                     const char* errorText);

// ACCREG 通信設定/クラウド区分 (integer, default 0).
int ReadCloudKindSetting();
void WriteCloudKindSetting(int value);
