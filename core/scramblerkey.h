#pragma once
// The key word of the framework's text scrambler (EasyEncode/EasyDecode, core/textcipher.h), with
// which the data password of a company data set is stored (ACCREG 基本設定 / データパスワードV2).
// It is an installation setting, not a constant of the code: the value [Application]
// ScramblerKeyWord of the application information file beside the program (AppInfo.ini in
// platform::programDir()), and "qelvari", the word every installation of the product family
// uses, when the file or the key is missing. Data scrambled under one key word is read back only
// under the same word, so an installation changes it only together with its data.
#include <string>

// The key word in use: the one set by SetScramblerKeyWord, else the setting (read once).
std::string ScramblerKeyWord();
// Replaces the key word for the rest of the process (an empty word returns to the setting).
// resetProcessState() returns to the setting too.
void SetScramblerKeyWord(const std::string& keyWord);
