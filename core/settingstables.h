#pragma once
// The typed settings tables of the company database: ACCREG (key/value settings),
// ACCREG_BLOB_BINARY (pictures and memos) and MSD_HOUKOKU (the medical-corporation report
// settings, read only). The SYSREG settings of the system database are methods of TDM
// (core/datamodule.h) and follow the same rules. Type names and conversions: core/regvalue.h.
//
// Every routine works in DM->IBTransactionDAT: it starts the transaction only when it is
// inactive and then commits it itself (rolls it back on an error); a caller that wants several
// changes in one unit of work starts it first. Exception: GetMsdHoukokuValue commits (or on an
// error rolls back) the transaction whenever it is active at its end. Errors are thrown to the
// caller (db::Error, file errors as std::system_error).
#include "core/regvalue.h"

#include <string>

// value receives the setting converted by typeName. A missing row is created with typeName and
// defaultText, and the default is returned.
void funcGetAccReg(const std::string& group, const std::string& code, const std::string& typeName, TRegValue& value,
                   const std::string& defaultText);
// Stores the value converted by typeName; an existing row keeps its stored type name.
void funcPutAccReg(const std::string& group, const std::string& code, const std::string& typeName,
                   const TRegValue& value);
void funcDelAccReg(const std::string& group, const std::string& code);

// Object types of ACCREG_BLOB_BINARY: "画像" and "BMP" (pictures, ".bmp"), "JPG" (picture,
// ".jpg"), "メモ" (a multi-line text).
// A stored picture is written to a new private file "accreg-<yyyymmddhhnnss>-<unique>.<ext>" in
// the private temporary folder and value becomes its path; a memo gives its text (each line ended
// by CR LF). The stored type decides, not typeName. value is unchanged when the row is missing or
// holds another type. Nothing deletes the picture files: they live in the user's temporary folder.
void funcGetAccRegBlob(const std::string& group, const std::string& key, const std::string& typeName, TRegValue& value);
// For a picture value is the path of the file to store; for "メモ" the text (stored as lines, each
// ended by CR LF); any other type name stores no object (NULL). The type name is stored as passed.
void funcPutAccRegBlob(const std::string& group, const std::string& key, const std::string& typeName,
                       const std::string& value);

// Like funcGetAccReg on MSD_HOUKOKU (MDGROUP, MDCODE, MDTYPE, MDTEXT1).
void GetMsdHoukokuValue(const std::string& group, const std::string& code, const std::string& typeName,
                        TRegValue& value, const std::string& defaultText);
// "法人概要" / "財団社団" is "財団", or "法人概要" / "医療法人" is "社会" or "特定".
bool IsZaidanTokuteiHoujin();
// "法人概要" / "基金" is "有" (default "無").
bool IsKikinAri();
