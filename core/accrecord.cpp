/*
 * Holds the process-wide variables of the accounting system, restores them to their start values,
 * and converts dates and times to and from text. The product's folder names, file names and
 * colours come from one table of defaults, used both for initialisation and by the reset, so the
 * two cannot drift apart. Other modules add their own reset functions to a mutex-guarded list,
 * which the reset runs after restoring the variables here. The text routines share the separators
 * in FormatSettings; parsing trims, splits into an exact number of parts, then checks digits and
 * ranges, giving nullopt on the first failure.
 */
#include "core/accrecord.h"

#include "platform/namedlock.h"

#include <cstdio>
#include <mutex>
#include <vector>

TSystemDef SystemDef;
TACCINF AccInf;
std::uint8_t AppType = 0;
std::uint8_t ConnectMode = 0;
std::uint8_t OemType = 0;
bool FatalDbErrorShown = false;
std::string DataVerText;

namespace {

// The product's folder and file names until the application information file replaces them.
struct StartupDefaults {
    const char* appShortName = "Zaimu";
    const char* homeDir = "Zelmar/Zaimu";
    const char* workDirName = "ZelmarZaimu";
    const char* shareDir = "ZaimuShare";
    const char* serverDir = "ZaimuData";
    const char* serverTempDir = "ZaimuTemp";
    const char* dataDefFile = "vqaccdef.fdb";
    const char* dataFile = "vqacc.fdb";
    const char* dataBackupFile = "vqacc.fbk";
    const char* dataIniFile = "vqacc.ini";
    const char* suitochoDataDir = "cb_data";
    std::int32_t clientColor2 = 0xE1F0FF;
    std::int32_t totalColor = 0x8EC7FF;
    std::int32_t activeColor = 0x246BFF;
};
// Being constexpr, the table is ready before any dynamic initialiser runs, so the strings defined
// below can safely copy from it.
constexpr StartupDefaults defaults{};

std::mutex resetsMutex;
// The list is a function-local static, built on first use, so a static initialiser in another file
// can register before this file's own variables are constructed. Callers hold resetsMutex while
// touching it.
std::vector<void (*)()>& registeredResets() {
    static std::vector<void (*)()> resets;
    return resets;
}

// Pads to two digits without cutting longer numbers: 5 gives "05", 123 gives "123".
std::string two(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Strips every byte up to and including the space, so tabs and line ends go too. The cast matters
// where char is signed: bytes of multi-byte text would otherwise be negative and count as blanks.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Digits only, 1 to maxDigits of them.
std::optional<int> number(std::string_view s, std::size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Cannot overflow for the callers here, which allow at most four digits.
        v = v * 10 + (c - '0');
    }
    return v;
}

// Splits s at sep into exactly n parts.
template <std::size_t N>
bool splitExactly(std::string_view s, char sep, std::array<std::string_view, N>& parts) {
    for (std::size_t i = 0; i < N; ++i) {
        // The last part takes the whole remainder, and the return line then refuses it if it still
        // holds a separator: "2024/4/1/5" leaves "1/5" and fails. Empty parts are let through here
        // and rejected later by number.
        std::size_t p = i + 1 < N ? s.find(sep) : std::string_view::npos;
        if (i + 1 < N && p == std::string_view::npos) return false;
        parts[i] = s.substr(0, p);
        s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
    }
    return parts[N - 1].find(sep) == std::string_view::npos;
}

std::optional<Date> parseDate(std::string_view s) {
    std::array<std::string_view, 3> p;
    if (!splitExactly(s, FormatSettings.DateSeparator, p)) return std::nullopt;
    auto y = number(p[0], 4), m = number(p[1], 2), d = number(p[2], 2);
    // number accepts one to four digits, so the extra length test is what refuses a short year
    // such as "24/4/1".
    if (!y || !m || !d || p[0].size() != 4) return std::nullopt;
    return Date::fromYmd(*y, *m, *d);
}

std::optional<int> parseTimeMs(std::string_view s) {
    std::array<std::string_view, 3> hms;
    std::array<std::string_view, 2> hm;
    // Seconds start at 0 so that the two-part form passes the common check below; hours and
    // minutes stay empty if neither form fits, which makes that check fail.
    std::optional<int> h, m, sec = 0;
    if (splitExactly(s, FormatSettings.TimeSeparator, hms)) {
        h = number(hms[0], 2), m = number(hms[1], 2), sec = number(hms[2], 2);
    } else if (splitExactly(s, FormatSettings.TimeSeparator, hm)) {
        h = number(hm[0], 2), m = number(hm[1], 2);
    }
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
    // For "9:05:07" this is ((9 * 60 + 5) * 60 + 7) * 1000 = 32707000.
    return ((*h * 60 + *m) * 60 + *sec) * 1000;
}

}  // namespace

std::string AppShortName = defaults.appShortName;
std::string HomeDir = defaults.homeDir;
std::string WorkDirName = defaults.workDirName;
std::string ShareDir = defaults.shareDir;
std::string ServerDir = defaults.serverDir;
std::string ServerTempDir = defaults.serverTempDir;
std::string DataDefFile = defaults.dataDefFile;
std::string DataFile = defaults.dataFile;
std::string DataBackupFile = defaults.dataBackupFile;
std::string DataIniFile = defaults.dataIniFile;
std::string SuitochoDataDir = defaults.suitochoDataDir;
std::int32_t DefClientColor2 = defaults.clientColor2;
std::int32_t DefTotalColor = defaults.totalColor;
std::int32_t DefActiveColor = defaults.activeColor;

// A variable added to this file needs a line here as well, or it keeps its old value across a
// reset.
void resetProcessState() {
    SystemDef = TSystemDef{};
    AccInf = TACCINF{};
    AppType = 0;
    ConnectMode = 0;
    OemType = 0;
    FatalDbErrorShown = false;
    DataVerText.clear();
    AppShortName = defaults.appShortName;
    HomeDir = defaults.homeDir;
    WorkDirName = defaults.workDirName;
    ShareDir = defaults.shareDir;
    ServerDir = defaults.serverDir;
    ServerTempDir = defaults.serverTempDir;
    DataDefFile = defaults.dataDefFile;
    DataFile = defaults.dataFile;
    DataBackupFile = defaults.dataBackupFile;
    DataIniFile = defaults.dataIniFile;
    SuitochoDataDir = defaults.suitochoDataDir;
    DefClientColor2 = defaults.clientColor2;
    DefTotalColor = defaults.totalColor;
    DefActiveColor = defaults.activeColor;
    std::vector<void (*)()> resets;
    {
        std::lock_guard lock(resetsMutex);
        // The list is copied under the lock and run after its release, because a reset that itself
        // registers another would deadlock on the non-recursive mutex. Such a late entry first
        // runs at the next call.
        resets = registeredResets();
    }
    for (auto reset : resets) reset();
    platform::releaseProcessNamedLocks();
}

void registerProcessStateReset(void (*reset)()) {
    std::lock_guard lock(resetsMutex);
    // Registering the same function twice has no effect; the others run in the order they were
    // added.
    for (auto r : registeredResets())
        if (r == reset) return;
    registeredResets().push_back(reset);
}

std::string DateToStr(const Date& d) {
    const char sep = FormatSettings.DateSeparator;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", d.year(), sep, d.month(), sep, d.day());
    return buf;
}

std::string DateToLongStr(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", d.year());
    return std::string(buf) + "年" + two(d.month()) + "月" + two(d.day()) + "日";
}

std::string TimeToStr(const Date& d) {
    const char sep = FormatSettings.TimeSeparator;
    return two(d.hour()) + sep + two(d.minute()) + sep + two(d.second());
}

std::string TimeToShortStr(const Date& d) { return two(d.hour()) + FormatSettings.TimeSeparator + two(d.minute()); }

std::string DateTimeToStr(const Date& d) {
    // The test is on milliseconds, not on the printed text: half a second past midnight still
    // prints "00:00:00" after the date.
    return d.msecsOfDay() == 0 ? DateToStr(d) : DateToStr(d) + " " + TimeToStr(d);
}

std::optional<Date> StrToDate(std::string_view s) { return parseDate(trimBlanks(s)); }

std::optional<Date> StrToDateTime(std::string_view s) {
    s = trimBlanks(s);
    std::size_t blank = s.find(' ');
    auto date = parseDate(s.substr(0, blank));
    // Without a blank the substr above covered the whole text, so the date result, valid or empty,
    // is already the answer. After trimming, a blank that is found must have a time behind it, and
    // a bad time rejects the whole text instead of falling back to the date.
    if (!date || blank == std::string_view::npos) return date;
    auto ms = parseTimeMs(trimBlanks(s.substr(blank + 1)));
    if (!ms) return std::nullopt;
    return Date::fromSerial(date->serial(), *ms);
}
