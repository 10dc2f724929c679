/*
 * Checks how AppInfo.ini is read into a record and how that record is turned into the program's
 * constants. LoadAppInfo finds the file beside the program's path and answers with a result code;
 * ApplyAppInfo then takes the global AppInfo, builds the constants and hands them to the
 * registered writer. A writer must therefore be set before ApplyAppInfo runs. AppInfo,
 * InitBackupFiles and the writer are shared by the whole process, so the tests reset AppInfo and
 * the writer at their end.
 */
#include "core/appinfo.h"
#include "coretest.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using coretest::spit;
using coretest::TempDir;

namespace {

// AppInfo.ini beside a program in a temporary folder.
struct ProgramDir {
    TempDir dir;
    // Only a path: no program file is created, as the folder is all that matters for finding the
    // ini file.
    fs::path exe() const { return dir.path / "zarufen-rendo"; }
    // The ini file is Shift_JIS, while the tests' texts are UTF-8.
    void write(const std::string& utf8) const { spit(dir.path / "AppInfo.ini", text::toCp932(utf8)); }
};

// A complete file with three values that are no numbers on purpose: VerMinorDiff is empty,
// VerRevDiff is x and DataListCnt is abc.
const char* FullFile =
    "[Application]\r\nOEM=VeltrusData\r\nSince=2004-2024\r\nRegKey=Software\\Zelmar\r\nOvu=Ovu\r\nOvuAlias=ov\r\n"
    "VerMajorDiff=2\r\nVerMinorDiff=\r\nVerRevDiff=x\r\nVerTest=β\r\nOptionBlind=1\r\nSuitochoBlind=0\r\n"
    "WebTesmirunServer=web.example\r\nMorlikaServer=budget.example\r\n"
    "[Company]\r\nName=株式会社ゼルマー\r\nZipCode=100-0001\r\nAddr=東京都\r\nTEL=03\r\nFAX=04\r\nMail=m@example\r\nURL=https://example\r\n"
    "[Zaimu]\r\nAppName=ZelmarZaimu\r\nAppTitle=ゼルマー財務\r\nAppTitle_CL=ゼルマー財務CL\r\nRegKey=Zaimu\r\nHomeDir=Zelmar/Zaimu\r\n"
    "ShareDir=zelmarzaimu\r\nServerDir=zelmarzaimu/data\r\nServerTempDir=zelmarzaimu/temp\r\nDataDefFile=vqaccdef.fdb\r\n"
    "DataFile=vqacc.fdb\r\nDataBackupFile=vqacc.fbk\r\nDataInitFile=acc%d.gbk\r\nDataIniFile=vqacc.ini\r\nDataListCnt=abc\r\n"
    "[EChobo]\r\nAppTitle=電子帳簿\r\nDataDir=ec_data\r\nWriteDirFmt=%s\r\n"
    "[Tesmiran]\r\nAppTitle=経営分析\r\nRegKey=Tes\r\nHomeDir=Tes/Home\r\n"
    "[Suitocho]\r\nAppTitle=出納帳\r\nRegKey=Sui\r\nDataDir=cb_data\r\nDataBackupFile=cb.fbk\r\n"
    "[Menu]\r\nDataCon=通信\r\nDataCon01=1\r\nDataCon02=2\r\nDataCon03=3\r\nDataConOvu01=o1\r\nDataConOvu02=o2\r\n";

// Records what ApplyAppInfo hands over. The writer captures this object, so the destructor takes
// it out again before the list is gone.
struct WriterGuard {
    std::vector<TAppInfoConstants> written;
    WriterGuard() {
        SetAppInfoConstantsWriter([this](const TAppInfoConstants& c) { written.push_back(c); });
    }
    ~WriterGuard() { SetAppInfoConstantsWriter(nullptr); }
};

}  // namespace

TEST(AppInfo, Results) {
    ProgramDir p;
    TAppInfoRec r;
    r.Zaimu.AppTitle = "untouched";
    // No file yet: the result is 0 and the record is not touched.
    EXPECT_EQ(LoadAppInfo(p.exe(), r), 0);
    EXPECT_EQ(r.Zaimu.AppTitle, "untouched");

    p.write("[Application]\r\nOEM=-\r\n");
    EXPECT_EQ(LoadAppInfo(p.exe(), r), 1);
    EXPECT_EQ(r.Application.OEM, "-");
    // A file that is read replaces the whole record: what it does not mention is emptied or takes
    // its default, as the count of 120 does.
    EXPECT_EQ(r.Zaimu.AppTitle, "");
    EXPECT_EQ(r.Company.Name, "");
    EXPECT_EQ(r.Application.VerMajorDiff, 0);
    EXPECT_EQ(r.Application.OptionBlind, 0);
    EXPECT_EQ(r.Zaimu.DataListCnt, 120);
    EXPECT_EQ(OemTypeOf(r), 0);

    // Without OEM: the built-in defaults, and the start-up stops.
    p.write("[Application]\r\nSince=2004\r\n[Zaimu]\r\nAppTitle=x\r\n");
    // Nothing of such a file is taken over, not even the Since it does contain.
    EXPECT_EQ(LoadAppInfo(p.exe(), r), -1);
    EXPECT_EQ(r.Application.OEM, "");
    EXPECT_EQ(r.Application.Since, "");
    EXPECT_EQ(r.Zaimu.DataFile, "vqacc.fdb");

    // A byte that is no Shift_JIS: an error while reading; the record keeps what it had.
    r.Zaimu.AppTitle = "kept";
    // Written raw, without the conversion in write(): 0x82 begins a two-byte character, but a
    // carriage return cannot be its second byte.
    spit(p.dir.path / "AppInfo.ini", "[Application]\r\nOEM=-\r\n[Company]\r\nName=\x82\r\n");
    EXPECT_EQ(LoadAppInfo(p.exe(), r), -10);
    EXPECT_EQ(r.Zaimu.AppTitle, "kept");
}

TEST(AppInfo, PartnerEditionFile) {
    ProgramDir p;
    p.write(FullFile);
    TAppInfoRec r;
    ASSERT_EQ(LoadAppInfo(p.exe(), r), 1);
    EXPECT_EQ(r.Application.Since, "2004-2024");
    EXPECT_EQ(r.Application.VerMajorDiff, 2);
    EXPECT_EQ(r.Application.VerMinorDiff, 0);  // empty
    EXPECT_EQ(r.Application.VerRevDiff, 0);    // not a number
    EXPECT_EQ(r.Application.MorlikaServer, "budget.example");
    EXPECT_EQ(r.Company.Name, "株式会社ゼルマー");
    EXPECT_EQ(r.Zaimu.AppTitle_CL, "ゼルマー財務CL");
    // A count that is no number falls back to 120, whereas the version differences above fall back
    // to 0.
    EXPECT_EQ(r.Zaimu.DataListCnt, 120);  // "abc"
    EXPECT_EQ(r.EChobo.WriteDirFmt, "%s");
    EXPECT_EQ(r.Suitocho.DataBackupFile, "cb.fbk");
    EXPECT_EQ(r.Menu.DataConOvu02, "o2");
    // An OEM name other than "-" makes it a partner edition, type 1.
    EXPECT_EQ(OemTypeOf(r), 1);

    WriterGuard w;
    AppInfo = r;
    ApplyAppInfo();
    ASSERT_EQ(w.written.size(), 1u);
    const TAppInfoConstants& c = w.written[0];
    EXPECT_EQ(c.SupplierName, "株式会社ゼルマー");
    EXPECT_EQ(c.SupplierURL, "https://example");
    EXPECT_EQ(c.SinceText, "2004-2024");
    EXPECT_EQ(c.ZaimuAppName, "ZelmarZaimu");
    EXPECT_EQ(c.HomeDir, "Zelmar/Zaimu");
    EXPECT_EQ(c.ServerTempDir, "zelmarzaimu/temp");
    EXPECT_EQ(c.DataIniFile, "vqacc.ini");
    EXPECT_EQ(c.EChoboDataDir, "ec_data");
    EXPECT_EQ(c.TesmiranHomeDir, "Tes/Home");
    EXPECT_EQ(c.SuitochoDataDir, "cb_data");
    EXPECT_TRUE(c.OptionBlind);
    EXPECT_EQ(c.DataListCnt, 120);
    // The pattern acc%d.gbk is filled with 11, 21, 22, 23 and 31, in this order. The list goes
    // both to the writer and into the global InitBackupFiles.
    const std::array<std::string, 5> init = {"acc11.gbk", "acc21.gbk", "acc22.gbk", "acc23.gbk", "acc31.gbk"};
    EXPECT_EQ(c.InitBackupFiles, init);
    EXPECT_EQ(InitBackupFiles, init);
    EXPECT_EQ(c.DefClientColor2, 0xF2FFEEu);
    EXPECT_EQ(c.DefTotalColor, 0xD6FFC8u);
    EXPECT_EQ(c.DefActiveColor, 0x008000u);

    // The own edition keeps the default colours.
    AppInfo.Application.OEM = "-";
    ApplyAppInfo();
    // The colours are optional: no value means that the writer is told of no change.
    EXPECT_FALSE(w.written.back().DefClientColor2.has_value());
    EXPECT_FALSE(w.written.back().DefActiveColor.has_value());
    AppInfo = TAppInfoRec{};
}

// Only %d, at most once, and %% for a percent sign are accepted. A pattern without %d is valid too
// and yields the bare name. Anything else, even a width as in %5d, is refused.
TEST(AppInfo, InitBackupFilePatternTakesOneNumberOnly) {
    struct Case {
        const char* pattern;
        const char* first;  // nullptr: refused
    } cases[] = {
        {"acc%d.gbk", "acc11.gbk"}, {"%d", "11"}, {"a%%b%d", "a%b11"}, {"acc.gbk", "acc.gbk"}, {"", ""},
        {"acc%s.gbk", nullptr},     {"%d%d", nullptr}, {"acc%n", nullptr}, {"acc%5d", nullptr}, {"acc%", nullptr},
        {"%x%d", nullptr},
    };
    for (const Case& c : cases) {
        if (c.first) {
            EXPECT_EQ(MakeInitBackupFiles(c.pattern)[0], c.first) << c.pattern;
        } else {
            EXPECT_THROW(MakeInitBackupFiles(c.pattern), AppInfoError) << c.pattern;
        }
    }
    // The last of the five names carries 31; %% comes out as a single percent sign here too.
    EXPECT_EQ(MakeInitBackupFiles("a%%b%d")[4], "a%b31");

    // A refused pattern assigns nothing; without a writer ApplyAppInfo refuses to run.
    WriterGuard w;
    // Emptied first, so that a name assigned in spite of the refusal would show.
    InitBackupFiles = {};
    AppInfo.Zaimu.DataInitFile = "acc%s%d.gbk";
    EXPECT_THROW(ApplyAppInfo(), AppInfoError);
    EXPECT_TRUE(w.written.empty());
    EXPECT_EQ(InitBackupFiles[0], "");
    SetAppInfoConstantsWriter(nullptr);
    AppInfo.Zaimu.DataInitFile = "acc%d.gbk";
    // The pattern is valid now, so the missing writer is the only reason left to throw.
    EXPECT_THROW(ApplyAppInfo(), std::logic_error);
    AppInfo = TAppInfoRec{};
}
