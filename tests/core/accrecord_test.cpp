/*
 * Checks the process-wide records and settings, the constant tables and the date texts. The first
 * test changes globals of many kinds, registers a module's own reset function and takes the named
 * lock; one call of resetProcessState must then undo all of it. The date test runs under German
 * regional settings to show that writing and reading dates ignore them. Both put back what they
 * change in the process, since later tests share it.
 */
#include "core/accrecord.h"

#include "platform/namedlock.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Stand for a module with state of its own: the counter tells how often its reset ran, the string
// whether it took effect.
int moduleResets = 0;
std::string moduleState;
void resetModule() {
    ++moduleResets;
    moduleState.clear();
}

}  // namespace

TEST(ProcessState, ResetPutsEverythingBack) {
    // Must be a writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/rendo-state-test-XXXXXX";
    std::filesystem::path dir = mkdtemp(tmpl);
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    std::optional<std::string> saved = oldRuntime ? std::optional<std::string>(oldRuntime) : std::nullopt;
    // Set before the lock is taken, so that the test works in a runtime folder of its own and not
    // in the user's.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    SystemDef.GroupID = 10000;
    SystemDef.DataDir = "/data/001";
    SystemDef.BSTitles[2] = "資産・負債・純資産";
    AccInf.KISHU = *Date::fromYmd(2024, 4, 1);
    AccInf.NEW_TAX_RATE5 = Currency::fromUnits(10);
    AccInf.TaxRateUse[4] = true;
    AppType = 3;
    ConnectMode = 1;
    OemType = 1;
    FatalDbErrorShown = true;
    DataVerText = "12.0.0";
    HomeDir = "Other/Product";
    DataFile = "x.fdb";
    DefActiveColor = 0x8000;
    registerProcessStateReset(resetModule);
    registerProcessStateReset(resetModule);  // once is enough
    moduleState = "set";
    ASSERT_TRUE(platform::acquireNamedLockForProcess(platform::RendoLockName));

    // Counts from here, so the 1 expected below comes from resetProcessState alone and shows that
    // the double registration was merged.
    moduleResets = 0;
    resetProcessState();

    EXPECT_EQ(SystemDef.GroupID, 0);
    EXPECT_EQ(SystemDef.DataDir, "");
    EXPECT_EQ(SystemDef.BSTitles[2], "");
    EXPECT_TRUE(AccInf.KISHU.isNull());
    EXPECT_TRUE(AccInf.NEW_TAX_RATE5.isZero());
    EXPECT_FALSE(AccInf.TaxRateUse[4]);
    EXPECT_EQ(AppType, 0);
    EXPECT_EQ(ConnectMode, 0);
    EXPECT_EQ(OemType, 0);
    EXPECT_FALSE(FatalDbErrorShown);
    EXPECT_EQ(DataVerText, "");
    // These names and colours have built-in defaults and go back to those, not to empty or 0.
    EXPECT_EQ(HomeDir, "Zelmar/Zaimu");
    EXPECT_EQ(DataFile, "vqacc.fdb");
    EXPECT_EQ(DataDefFile, "vqaccdef.fdb");
    EXPECT_EQ(DataIniFile, "vqacc.ini");
    EXPECT_EQ(DefActiveColor, 0x246BFF);
    EXPECT_EQ(DefClientColor2, 0xE1F0FF);
    EXPECT_EQ(DefTotalColor, 0x8EC7FF);
    EXPECT_EQ(moduleResets, 1);
    EXPECT_EQ(moduleState, "");
    // The reset also gives up the lock that was taken for the whole process.
    EXPECT_FALSE(platform::isNamedLockHeld(platform::RendoLockName));

    if (saved) setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir);
}

TEST(ProcessState, ConstantTables) {
    EXPECT_EQ(KobetuGenkaKetaTable[0], 3);
    EXPECT_EQ(KobetuGenkaKetaTable[3], 6);
    EXPECT_EQ(TerminalServiceNames[0], "");
    EXPECT_EQ(TerminalServiceNames[3], "XenDesktop");
    EXPECT_EQ(FKeyLabels[0], "ESC:");
    // The index is the key's number, with Esc at 0.
    EXPECT_EQ(FKeyLabels[12], "F12:");
    EXPECT_EQ(DataKindNames[5], "個人(農業)");
    EXPECT_TRUE(AllConnectModes.contains(0) && AllConnectModes.contains(2) && !AllConnectModes.contains(3));
    EXPECT_TRUE(!ServerConnectModes.contains(0) && ServerConnectModes.contains(1) && ServerConnectModes.contains(2));
    EXPECT_EQ(AccBackupFile, "vqacc.fbk");
}

TEST(DateFormats, FixedWhateverTheRegionalSettings) {
    // Regional settings that write dates as 1.4.2024 must not change the system's texts.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Qt carries its own locale data, so this takes effect even where setlocale finds no German
    // locale installed and changes nothing.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    const Date d = Date::fromYmdHms(2024, 4, 1, 9, 5, 7);
    EXPECT_EQ(DateToStr(d), "2024/04/01");
    EXPECT_EQ(DateToLongStr(d), "2024年04月01日");
    EXPECT_EQ(TimeToStr(d), "09:05:07");
    EXPECT_EQ(TimeToShortStr(d), "09:05");
    EXPECT_EQ(DateTimeToStr(d), "2024/04/01 09:05:07");
    // A time of midnight is left out of the text.
    EXPECT_EQ(DateTimeToStr(d.dateOnly()), "2024/04/01");
    EXPECT_EQ(DateToStr(*Date::fromYmd(987, 12, 31)), "0987/12/31");

    // Blanks around the text and one-digit months or days are accepted. A two-digit year, another
    // separator, a trailing slash or a day that does not exist gives no date.
    struct { const char* text; std::optional<Date> date; } reads[] = {
        {"2024/04/01", Date::fromYmd(2024, 4, 1)},
        {" 2024/4/1 ", Date::fromYmd(2024, 4, 1)},
        {"2024/02/29", Date::fromYmd(2024, 2, 29)},
        {"2023/02/29", std::nullopt},
        {"24/04/01", std::nullopt},
        {"2024-04-01", std::nullopt},
        {"2024/04/01/", std::nullopt},
        {"01.04.2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& r : reads) EXPECT_EQ(StrToDate(r.text), r.date) << r.text;
    EXPECT_EQ(StrToDateTime("2024/04/01 09:05:07"), d);
    // Seconds may be missing and count as 0.
    EXPECT_EQ(StrToDateTime("2024/04/01 9:05"), Date::fromYmdHms(2024, 4, 1, 9, 5, 0));
    EXPECT_EQ(StrToDateTime("2024/04/01"), Date::fromYmd(2024, 4, 1));
    // A bad time refuses the whole text; the valid date before it is not returned alone.
    EXPECT_EQ(StrToDateTime("2024/04/01 25:00"), std::nullopt);
    EXPECT_EQ(StrToDate(DateToStr(d)), d.dateOnly());

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}
