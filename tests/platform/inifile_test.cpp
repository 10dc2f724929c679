/*
 * Exercises IniFile on real files: each test works in a temporary folder of its own and checks the
 * values read, the exact bytes on disk or the file's mode. The source text is UTF-8 while the
 * settings files hold CP932, so expected Japanese bytes are spelled as hex escapes. Several tests
 * open a second IniFile on the same path, which shows that a value reached the disk and not just
 * the object that wrote it.
 */
#include "platform/inifile.h"
#include "platform/text.h"
#include "tests/support/tempdir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::IniFile;

namespace {
// Owns one test's folder and removes it with its content. The tests declare it first, so it is
// destroyed after the IniFile objects that use it.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "initest.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};
// Returns the bytes unconverted, line ends included; a file that cannot be opened gives an empty
// string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Replaces any earlier content. The stream is a temporary, so the file is closed and complete when
// the statement ends.
void spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
}  // namespace

TEST(IniFile, ReadsWithoutCaseAndDefaults) {
    TempDir d;
    spit(d.path / "a.ini", "; comment\r\n[Local]\r\nSysDir = /data \r\nMode=$1F\r\nName=\"  quoted \"\r\n[SERVER]\r\nx=1\r\n");
    IniFile ini(d.path / "a.ini");
    EXPECT_EQ(ini.readString("LOCAL", "sysdir"), "/data");
    // The $ marks hexadecimal: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.readInteger("local", "MODE"), 31);
    EXPECT_EQ(ini.readString("Local", "Name"), "  quoted ");
    EXPECT_EQ(ini.readString("Local", "none", "def"), "def");
    // "/data" is no number, so the caller's default comes back instead of an error.
    EXPECT_EQ(ini.readInteger("Local", "SysDir", 7), 7);
    EXPECT_TRUE(ini.sectionExists("server"));
    // Names are listed in file order and in the file's spelling, although lookups ignore case.
    EXPECT_EQ(ini.readSection("Local"), (std::vector<std::string>{"SysDir", "Mode", "Name"}));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Local", "SERVER"}));
}

TEST(IniFile, WritesKeepUntouchedBytes) {
    TempDir d;
    fs::path p = d.path / "b.ini";
    std::string original = "[A]\nkeep = as is ;x\nk=1\n\n[B]\r\nz=9\r\n";
    spit(p, original);
    IniFile ini(p);
    ini.writeString("a", "K", "2");
    ini.writeString("A", "new", "会社");
    ini.writeString("C", "c", "3");
    // The changed line keeps its spelling "k" and its bare LF, though the write said "K". The new
    // key goes after the last key of its section, ahead of the blank line, and ends in CRLF like
    // the appended section.
    EXPECT_EQ(slurp(p), "[A]\nkeep = as is ;x\nk=2\nnew=\x89\xEF\x8E\xD0\r\n\n[B]\r\nz=9\r\n\r\n[C]\r\nc=3\r\n");
    EXPECT_EQ(IniFile(p).readString("A", "new"), "会社");
    ini.eraseSection("B");
    ini.deleteKey("A", "keep");
    // An erased section reaches up to the next header: the CRLF blank line after z=9 goes with it,
    // the LF one before [B] stays.
    EXPECT_EQ(slurp(p), "[A]\nk=2\nnew=\x89\xEF\x8E\xD0\r\n\n[C]\r\nc=3\r\n");
}

// Names compare without case in their ASCII letters only: the second byte of a double-byte
// character is no letter ("ア" is 83 41, "ヂ" 83 61), so such names stay apart.
TEST(IniFile, JapaneseNamesThatDifferInASecondByteAreTwoNames) {
    TempDir d;
    fs::path p = d.path / "j.ini";
    IniFile ini(p);
    ini.writeString("会社", "ア", "one");
    ini.writeString("会社", "ヂ", "two");
    ini.writeString("ア", "K", "1");
    ini.writeString("ヂ", "K", "2");
    // The half-width kana is a single byte, so the a or A after it is a real letter: both writes
    // reach one key, and the second replaces "three".
    ini.writeString("会社", "ｱa", "three");
    ini.writeString("会社", "ｱA", "four");
    IniFile again(p);
    EXPECT_EQ(again.readString("会社", "ア"), "one");
    EXPECT_EQ(again.readString("会社", "ヂ"), "two");
    EXPECT_EQ(again.readString("ア", "K"), "1");
    EXPECT_EQ(again.readString("ヂ", "k"), "2");
    EXPECT_EQ(again.readSection("会社"), (std::vector<std::string>{"ア", "ヂ", "ｱa"}));
    EXPECT_EQ(again.readString("会社", "ｱa"), "four") << "a letter after a single-byte kana still folds";
    EXPECT_TRUE(text::equalsNoCaseCp932("Local", "LOCAL"));
    // Folding byte by byte would take 41 and 61 for "A" and "a" and call these equal.
    EXPECT_FALSE(text::equalsNoCaseCp932("\x83\x41", "\x83\x61"));
    // A lead byte at the very end has no second byte to pair with and must not match the whole
    // character.
    EXPECT_FALSE(text::equalsNoCaseCp932("\x83", "\x83\x41"));
}

TEST(IniFile, NewFileModeAndFailures) {
    TempDir d;
    IniFile ini(d.path / "c.ini");
    // Must come before the first write, as that write creates the file.
    ini.setCreateMode(0600);
    ini.writeInteger("S", "n", -5);
    struct stat st{};
    ASSERT_EQ(stat((d.path / "c.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ini.readInteger("S", "n"), -5);
    // The emoji has no CP932 form. The refused write must leave the stored value alone, which the
    // last line of the test checks.
    EXPECT_THROW(ini.writeString("S", "n", "😀"), text::ConversionError);
    EXPECT_THROW(ini.writeString("S", "a=b", "1"), platform::IniError);
    IniFile missing(d.path / "no" / "such.ini");
    EXPECT_THROW(missing.writeString("S", "k", "v"), platform::IniError);
    EXPECT_EQ(ini.readInteger("S", "n"), -5);
}

TEST(IniFile, AFileWithASecretIsTheOwnersAloneAfterEveryWrite) {
    TempDir d;
    const fs::path secret = d.path / "Zaimu.ini", plain = d.path / "plain.ini";
    for (const fs::path& p : {secret, plain}) {
        std::ofstream(p) << "[LOCAL]\r\nPASSWORD=old\r\n";
        // Set explicitly, because the mode of a newly created file depends on the umask.
        fs::permissions(p, fs::perms(0644), fs::perm_options::replace);
    }
    IniFile s(secret);
    s.setPrivate();
    s.writeString("LOCAL", "PASSWORD", "new");
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms(0600));
    EXPECT_EQ(IniFile(secret).readString("LOCAL", "PASSWORD"), "new");
    // A new one, too; a file without a secret keeps the mode it has.
    IniFile n(d.path / "new.ini");
    n.setPrivate();
    n.writeString("LOCAL", "PASSWORD", "x");
    EXPECT_EQ(fs::status(d.path / "new.ini").permissions(), fs::perms(0600));
    IniFile(plain).writeString("LOCAL", "TOP", "0");
    EXPECT_EQ(fs::status(plain).permissions(), fs::perms(0644));
}

TEST(IniFile, SeesChangesByAnotherWriter) {
    TempDir d;
    fs::path p = d.path / "d.ini";
    // Both objects exist before the file does, so neither may go on answering from what it saw
    // first.
    IniFile a(p), b(p);
    a.writeString("S", "k", "one");
    EXPECT_EQ(b.readString("S", "k"), "one");
    b.writeString("S", "k", "two-longer");
    EXPECT_EQ(a.readString("S", "k"), "two-longer");
}

// A data set's settings file is only ever written by programs: one that is no whole Shift_JIS
// settings text is refused for reading and writing alike, says what is wrong with it and is never
// rewritten; an ordinary settings file takes the same bytes as before.
TEST(IniFile, SettingsTextIsRequiredWholeWhereAsked) {
    TempDir d;
    const std::string good = "[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nSHOUGOU=\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0\r\n";
    // FF FE is the little-endian byte-order mark; below, each ASCII character is followed by a
    // zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[DATASTS]\r\nSTATUS=1\r\n")) utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* what;
        std::string bytes;
        // Only the end of the message; the test puts the path and the fixed wording in front and
        // compares the whole text.
        const char* fault;
    };
    const Case cases[] = {
        {"saved in UTF-8", "[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nSHOUGOU=株式会社デモ商事\r\n", "line 4 is not Shift_JIS (CP932)"},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF[DATAINFO]\r\nSHOUGOU=デモ\r\n", "UTF-8 text, not Shift_JIS (CP932)"},
        {"UTF-16", utf16, "UTF-16 text, not Shift_JIS (CP932)"},
        {"a NUL byte", good + std::string("KANA=a\0b\r\n", 10), "line 5 holds a NUL byte"},
        {"binary garbage", good + "\x01\x7F\x80\xFF\xFE\x02\r\n", "line 5 holds a control character"},
        {"a 1 MB line", good + "X=" + std::string(1000000, 'a') + "\r\n", "line 5 is longer than 4096 bytes"},
        {"larger than 1 MiB", good + std::string(1100000, '\n'), "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = d.path / "vqacc.ini";
        spit(p, c.bytes);
        IniFile strict(p);
        strict.requireSettingsText();
        try {
            strict.readString("DATASTS", "STATUS");
            // Reached only if the read returned, which would mean the text was accepted.
            ADD_FAILURE() << "read";
        } catch (const platform::IniError& e) {
            EXPECT_EQ(std::string(e.what()), p.string() + " is no settings file: " + c.fault);
        }
        EXPECT_THROW(strict.writeInteger("DATASTS", "STATUS", 2), platform::IniError);
        EXPECT_TRUE(testsupport::sameBytes(slurp(p), c.bytes)) << "never rewritten";
    }
    const fs::path p = d.path / "good.ini";
    spit(p, good);
    IniFile strict(p);
    strict.requireSettingsText();
    EXPECT_EQ(strict.readString("DATAINFO", "SHOUGOU"), "株式会社");
    strict.writeInteger("DATASTS", "STATUS", 2);
    EXPECT_EQ(IniFile(p).readInteger("DATASTS", "STATUS"), 2);
    // Without the demand, lines no read touches stay as they are (the receiving program's file).
    spit(p, good + "\x01\x7F\r\n");
    EXPECT_EQ(IniFile(p).readString("DATAINFO", "SHOUGOU"), "株式会社");
}
