/*
 * Checks the buffered file stream and the file helpers that search, cut a trailer, append, list
 * folders and edit ini sections, using real files in temporary folders. The tests put known bytes
 * on disk, call a helper, then compare its answer and what is left in the file. Filler data are
 * the same on every run, so exact offsets and sizes can be expected. Callers pass and get UTF-8
 * while the files hold CP932, which is why some checks look at raw bytes.
 */
#include "core/buffilestream.h"
#include "core/fileutil.h"
#include "coretest.h"
#include "platform/inifile.h"
#include "platform/text.h"
#include "tests/support/childprocess.h"
#include "tests/support/plantedname.h"
#include "tests/support/tempdir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using coretest::slurp;
using coretest::spit;
using coretest::TempDir;

namespace {

// Binary filler with zero bytes, as a database backup has them.
std::string data(std::size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    // The byte depends only on i and seed: with seed 7 the string starts 'a', 'b', zero, since 7
    // and 38 leave 1 and 2 modulo 3 while 69 leaves 0. The other bytes are small letters, so the
    // filler cannot contain the marker by chance.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) % 251 % 3 == 0 ? 0 : 'a' + i % 26);
    return s;
}

const std::string Marker = "## MorvaneZone";

// Overwrites 14 filler bytes and keeps the size as long as at + 14 does not exceed it; nearer the
// end the string would grow, and an at beyond size throws.
std::string withMarkerAt(std::size_t size, std::size_t at) {
    std::string s = data(size);
    s.replace(at, Marker.size(), Marker);
    return s;
}

}  // namespace

TEST(BufFileStream, ReadsInBlocksThroughTheBuffer) {
    TempDir d;
    const std::string content = data(40000);
    spit(d.path / "f", content);
    TBufFileStream in(d.path / "f", TBufFileStream::OpenMode::Read, 16);
    // The last constructor argument counts units of 1024 bytes: 16 gives 16,384.
    EXPECT_EQ(in.BufferSize(), 16384u);
    std::string back;
    int full = 0, partial = 0;
    std::size_t last = 1;
    char buf[512];
    while ((last = in.Read(buf, sizeof buf)) > 0) {
        back.append(buf, last);
        (last == 512 ? full : partial)++;
        if (last != 512) {
            EXPECT_EQ(last, 64u);
        }
    }
    // 40,000 = 78 * 512 + 64, so exactly one read comes back short.
    EXPECT_EQ(full, 78);
    EXPECT_EQ(partial, 1);
    EXPECT_TRUE(testsupport::sameBytes(back, content));
    EXPECT_EQ(in.Position(), 40000);

    EXPECT_EQ(in.Seek(-100, TBufFileStream::SeekOrigin::End), 39900);
    EXPECT_EQ(in.Read(buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), content.substr(39900, 10));
    // A relative seek counts from the reader's position, not from the end of the buffered block:
    // after 10 bytes at 39,900 it stands at 39,910, and 20 back is 39,890.
    EXPECT_EQ(in.Seek(-20, TBufFileStream::SeekOrigin::Current), 39890);
    EXPECT_EQ(in.Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), content.substr(39890, 5));

    std::string big(20000, '\0');
    try {
        in.Read(big.data(), big.size());
        FAIL() << "a count above the buffer size must raise";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "バッファの大きさを越えています。");
    }
    EXPECT_THROW(TBufFileStream(d.path / "missing", TBufFileStream::OpenMode::Read, 16), std::system_error);
}

TEST(FileRoutines, FindInFile) {
    TempDir d;
    // The marker is written at offset at; result is the offset expected back and textLength the
    // bytes of text from the marker on, at most 512.
    struct Case {
        std::size_t size, at;  // at == size: no marker
        std::int64_t result;
        std::size_t textLength;
    } cases[] = {
        {1300, 1000, 1000, 300}, {3000, 1000, 1000, 512}, {2000, 510, 510, 512}, {2000, 1020, 1020, 512},
        {1000, 0, 0, 0},         {1000, 1000, -1, 0},
    };
    // Offsets 510 and 1020 make the 14-byte marker straddle a multiple of 512 (510 to 523, 1020 to
    // 1033), so a search that looks at each block alone would miss it. In the 1,300-byte file only
    // 300 bytes remain from offset 1,000. A lone marker at 0 yields 0 with an empty text.
    for (const Case& c : cases) {
        std::string content = c.at < c.size ? withMarkerAt(c.size, c.at) : data(c.size);
        // The text ends at the first zero byte: clear them after the marker to see its full length.
        if (c.at < c.size)
            for (std::size_t i = c.at; i < c.size; ++i)
                if (content[i] == '\0') content[i] = '.';
        spit(d.path / "f", content);
        // Starts non-empty so that the cases expecting length 0 prove the text is cleared.
        std::string text = "x";
        EXPECT_EQ(FindInFile(d.path / "f", Marker, text), c.result) << c.size << " " << c.at;
        EXPECT_EQ(text.size(), c.textLength) << c.size << " " << c.at;
        if (c.result > 0) {
            EXPECT_EQ(text, content.substr(c.at, c.textLength));
        }
    }
    // A marker at the very start is passed over when a later one exists; the text stops at a zero byte.
    std::string two = Marker + std::string(600, 'x') + Marker + "ab" + std::string(1, '\0') + "cd";
    spit(d.path / "g", two);
    std::string text;
    // The second marker starts at 14 + 600 = 614.
    EXPECT_EQ(FindInFile(d.path / "g", Marker, text), static_cast<std::int64_t>(Marker.size() + 600));
    EXPECT_EQ(text, Marker + "ab");
}

TEST(FileRoutines, ReadFileTrailerCutsOnlyTheAppendedBlock) {
    TempDir d;
    // The block as it is returned, in UTF-8; blockCp is the same block as it lies on disk, 58
    // bytes in CP932.
    const std::string block = "## MorvaneZone\r\nSHOUGOU=株式会社テスト\r\nKISHU=2024/04/01\r\n";
    const std::string blockCp = "## MorvaneZone\r\nSHOUGOU=\x8a\x94\x8e\xae\x89\xef\x8e\xd0\x83\x65\x83\x58\x83\x67\r\nKISHU=2024/04/01\r\n";
    const fs::path f = d.path / "backup.fbk";

    // 70,000 bytes whose block begins at 69,700: exactly the bytes before it remain.
    std::string content = data(69700);
    spit(f, content + blockCp + std::string(300 - blockCp.size(), ' '));
    ASSERT_EQ(fs::file_size(f), 70000u);
    std::string text;
    EXPECT_EQ(ReadFileTrailer(f, Marker, text, true), 69700);
    EXPECT_EQ(text.substr(0, block.size()), block);
    EXPECT_EQ(fs::file_size(f), 69700u);
    EXPECT_TRUE(testsupport::sameBytes(slurp(f), content));
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator{}), 1);  // no work file

    // The backup's own data contain the marker: only the block at the end is taken.
    std::string dirty = withMarkerAt(50000, 1000);
    spit(f, dirty + blockCp);
    EXPECT_EQ(ReadFileTrailer(f, Marker, text, true), 50000);
    EXPECT_EQ(text, block);
    EXPECT_TRUE(testsupport::sameBytes(slurp(f), dirty));

    // Data with the marker and no block: nothing found, nothing cut, wherever the marker lies.
    for (std::size_t at : {std::size_t{1000}, std::size_t{49700}}) {
        // 49,700 is 300 bytes from the end, as far as the real block was in the first case, so
        // nearness to the end does not make a marker a block.
        std::string noBlock = withMarkerAt(50000, at);
        spit(f, noBlock);
        EXPECT_EQ(ReadFileTrailer(f, Marker, text, true), -1) << at;
        EXPECT_EQ(text, "");
        EXPECT_TRUE(testsupport::sameBytes(slurp(f), noBlock));
    }

    // Without cut the file stays as it is.
    spit(f, content + blockCp);
    EXPECT_EQ(ReadFileTrailer(f, Marker, text, false), 69700);
    EXPECT_EQ(text, block);
    EXPECT_EQ(fs::file_size(f), 69700u + blockCp.size());

    EXPECT_THROW(ReadFileTrailer(d.path / "missing", Marker, text, true), fs::filesystem_error);
}

TEST(FileRoutines, SizeAppendAndFolders) {
    TempDir d;
    EXPECT_EQ(FileSizeByName(d.path / "missing"), 0);
    spit(d.path / "a.txt", "abc");
    EXPECT_EQ(FileSizeByName(d.path / "a.txt"), 3);
    EXPECT_EQ(FileSizeByName(d.path), -1);

    AppendTextToFile(d.path / "a.txt", "会社\r\n");
    // The six UTF-8 bytes of the two kanji arrive as four CP932 bytes.
    EXPECT_EQ(slurp(d.path / "a.txt"), "abc\x89\xef\x8e\xd0\r\n");
    EXPECT_THROW(AppendTextToFile(d.path / "none.txt", "x"), std::system_error);
    EXPECT_FALSE(fs::exists(d.path / "none.txt"));

    fs::create_directory(d.path / "b");
    fs::create_directory(d.path / "a");
    fs::create_directory(d.path / "データ");
    std::vector<std::string> names = GetSubFolderList(d.path.string(), true);
    // The folders were made in the order b, a; the list comes back sorted and leaves out the file
    // a.txt.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "データ"}));
    std::vector<std::string> paths = GetSubFolderList(d.path.string(), false);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], (d.path / "a").string());
    EXPECT_TRUE(GetSubFolderList("  ", true).empty());
    EXPECT_TRUE(GetSubFolderList((d.path / "missing").string(), true).empty());
}

// The information block goes to the end of a backup in a folder the user chose: in a folder open
// to every user, another user's link (to the user's private file) or file is not appended to,
// and a missing file is not made.
TEST(FileRoutines, AnAppendFollowsNoPlantedLinkAndWritesNoOtherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs the superuser";
    using testsupport::PlantedName;
    testsupport::TempDir scratch("rendo-append-plant");
    testsupport::giveToOrdinaryUser(scratch.path().string());
    int n = 0;
    for (const PlantedName::Kind kind : PlantedName::kinds()) {
        SCOPED_TRACE(PlantedName::describe(kind));
        const PlantedName planted(scratch.path() / std::to_string(++n), "vqacc.fbk", kind);
        const auto r = testsupport::runInChild(
            [&] {
                // An exception cannot cross from the child process to the parent, so the error
                // number goes back as the result and the message through report.
                try {
                    AppendTextToFile(planted.file(), "[DATAINFO]\r\n");
                } catch (const std::system_error& e) {
                    testsupport::report(e.what());
                    return e.code().value();
                }
                return 0;
            },
            true);
        EXPECT_EQ(r.status, kind == PlantedName::Kind::Nothing ? ENOENT : EACCES) << r.output;
        std::string why;
        EXPECT_TRUE(planted.untouched(&why)) << why;
        if (kind == PlantedName::Kind::Nothing) {
            EXPECT_FALSE(fs::exists(planted.file()));
        }
    }
}

TEST(FileRoutines, IniSections) {
    TempDir d;
    const fs::path f = d.path / "vqacc.ini";
    spit(f, text::toCp932("[DATASTS]\r\nSTATUS=2\r\nUSER=田中\r\n[DATAINFO]\r\nNAME=x\r\n"));
    EXPECT_EQ(ReadIniSectionText(f, "datasts"), "STATUS=2\r\nUSER=田中\r\n");
    EXPECT_EQ(ReadIniSectionText(f, ""), "");
    EXPECT_EQ(ReadIniSectionText(d.path / "none.ini", "DATASTS"), "");

    WriteIniString(f, "DATASTS", "STATUS", false, "1");
    WriteIniString(f, "DATASTS", "USER", true, "");
    EXPECT_EQ(ReadIniSectionText(f, "DATASTS"), "STATUS=1\r\n");

    // Replaces the whole section. Entries without an equals sign or with nothing before it are
    // dropped, B= is kept with an empty value, and a=2 loses to A=1 because keys compare without
    // regard to letter case and the first one stays.
    WriteIniSection(f, "DATASTS", {"A=1", "B=", "noequals", "=x", "a=2", "C=会社"});
    EXPECT_EQ(ReadIniSectionText(f, "DATASTS"), "A=1\r\nB=\r\nC=会社\r\n");
    EXPECT_EQ(ReadIniSectionText(f, "DATAINFO"), "NAME=x\r\n");
    EXPECT_NE(slurp(f).find("C=\x89\xef\x8e\xd0"), std::string::npos);  // CP932 on disk
}
