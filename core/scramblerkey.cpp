/*
 * Holds the key word for the whole process, reading the setting on first use and keeping it until
 * it is replaced or reset. One mutex guards each access to the cached value.
 */
#include "core/scramblerkey.h"

#include "core/accrecord.h"
#include "platform/folders.h"
#include "platform/inifile.h"

#include <mutex>
#include <optional>

namespace {

const char* const kDefaultKeyWord = "qelvari";

std::mutex keyMutex;
// Empty means "not read yet", so a reset makes the next call read the file again.
std::optional<std::string> keyWord;

const bool resetRegistered = [] {
    registerProcessStateReset([] {
        std::lock_guard lock(keyMutex);
        keyWord.reset();
    });
    return true;
}();

std::string readSetting() {
    try {
        platform::IniFile ini(platform::programDir() / "AppInfo.ini");
        std::string v = ini.readString("Application", "ScramblerKeyWord", kDefaultKeyWord);
        return v.empty() ? std::string(kDefaultKeyWord) : v;
    } catch (const std::exception&) {
        return kDefaultKeyWord;
    }
}

}  // namespace

std::string ScramblerKeyWord() {
    // The lock is held during the file read too, so threads arriving together cause one read. The
    // result is returned as a copy, which a later change cannot touch.
    std::lock_guard lock(keyMutex);
    if (!keyWord) keyWord = readSetting();
    return *keyWord;
}

void SetScramblerKeyWord(const std::string& word) {
    std::lock_guard lock(keyMutex);
    if (word.empty())
        keyWord.reset();
    else
        keyWord = word;
}
