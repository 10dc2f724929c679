/*
 * Round trips files through archiveOneFile, checkArchive and extractOneFile, and feeds the last
 * two archives they must refuse. Well-formed but unwanted archives come from writeArchive, which
 * drives libarchive directly and can store names, links and folders as a test asks. Damaged ones
 * are made by cutting or changing the bytes of a good archive. Each test works in its own
 * temporary folder and extracts into "out" below it, so that leftovers can be counted there. The
 * last test chains archiving, enciphering, deciphering and extraction in a child process to look
 * at the file modes.
 */
#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <sys/stat.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace comm;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// One archive member to be written. A regular file unless the case says otherwise; a link or
// folder is stored without its data.
struct Entry {
    std::string name;
    std::string data;
    int type = AE_IFREG;
};

// An archive as someone else might have written it, to show what extraction takes.
void writeArchive(const std::filesystem::path& p, const std::vector<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    // The restricted pax format writes an extended header only where an entry needs one, and the
    // extended attribute added below does.
    archive_write_set_format_pax_restricted(a);
    // ASSERT returns from this helper only; the calling test goes on with whatever file is there.
    ASSERT_EQ(archive_write_open_filename(a, p.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        archive_entry_set_filetype(en, e.type);
        archive_entry_set_perm(en, 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(en, "/etc/passwd");
        // The check value our writer stores, so that only the entry itself is in question.
        char crc[16];
        // Eight hex digits with leading zeros, so empty data gives "00000000". The attribute is
        // stored with length 8, without the terminating null.
        std::snprintf(crc, sizeof crc, "%08lx", crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        archive_entry_xattr_add_entry(en, "user.rendo.crc32", crc, 8);
        // Only a regular file has a body. A size other than 0 for a link or folder would announce
        // data that is never written.
        archive_entry_set_size(en, e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
        archive_write_header(a, en);
        if (e.type == AE_IFREG) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The same n gives the same text on each run: "row 0;row 7919;", and at i = 13 the product 102947
// wraps to "row 2944;". The last row is cut so that the length is exactly n.
std::string sampleData(std::size_t n) {
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; s.size() < n; ++i) s += "row " + std::to_string(i * 7919 % 100003) + ";";
    s.resize(n);
    return s;
}

}  // namespace

TEST(FileArchiveTest, OneFileRoundTripsUnderItsOwnName) {
    testsupport::TempDir dir("rendo-arc");
    std::filesystem::create_directory(dir.file("out"));
    // 3145745 bytes: 17 more than a multiple of 1 MiB, so copying in blocks has to deal with a
    // short last one.
    const std::string data = sampleData(3 * 1024 * 1024 + 17);
    writeFile(dir.file("vqacc.fbk"), data);
    archiveOneFile(dir.file("vqacc.lzh"), dir.file("vqacc.fbk"));
    EXPECT_TRUE(checkArchive(dir.file("vqacc.lzh")));
    EXPECT_LT(std::filesystem::file_size(dir.file("vqacc.lzh")), data.size());
    auto out = extractOneFile(dir.file("vqacc.lzh"), dir.file("out"), "vqacc.fbk");
    EXPECT_EQ(out, dir.file("out") / "vqacc.fbk");
    EXPECT_TRUE(testsupport::sameBytes(readFile(out), data));
    // Only the file: no temporary names left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")), {}), 1);

    // An empty file is still an entry and must come back as an empty file, not as an error. It
    // goes into the same folder, so this has to follow the count above.
    writeFile(dir.file("empty.fbk"), "");
    archiveOneFile(dir.file("empty.lzh"), dir.file("empty.fbk"));
    EXPECT_EQ(readFile(extractOneFile(dir.file("empty.lzh"), dir.file("out"), "empty.fbk")), "");
}

TEST(FileArchiveTest, ExtractionTakesOnlyTheOneExpectedEntry) {
    testsupport::TempDir dir("rendo-arc");
    std::filesystem::create_directory(dir.file("out"));
    // The control: an archive from writeArchive with the right single entry is accepted, so the
    // refusals below are due to what each case changes.
    writeArchive(dir.file("good.lzh"), {{"vqacc.fbk", "new copy"}});
    EXPECT_EQ(readFile(extractOneFile(dir.file("good.lzh"), dir.file("out"), "vqacc.fbk")), "new copy");
    // A different text from the one just extracted, so that a refused archive that still replaced
    // the file would show.
    writeFile(dir.file("out") / "vqacc.fbk", "old copy");
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    } cases[] = {
        {"another name", {{"other.fbk", "x"}}},
        {"a path", {{"sub/vqacc.fbk", "x"}}},
        {"a parent path", {{"../vqacc.fbk", "x"}}},
        {"a backslash path", {{"..\\vqacc.fbk", "x"}}},
        {"dots", {{"vqacc..fbk", "x"}}},
        {"an absolute path", {{"/tmp/vqacc.fbk", "x"}}},
        {"a second entry", {{"vqacc.fbk", "x"}, {"evil.sh", "y"}}},
        {"a link", {{"vqacc.fbk", "", AE_IFLNK}}},
        {"a folder", {{"vqacc.fbk", "", AE_IFDIR}}},
        {"no entry", {}},
    };
    // In the case of the second entry the first one is good, yet "old copy" must survive: the
    // target may not be replaced before the rest of the archive has been looked at.
    for (const Case& c : cases) {
        writeArchive(dir.file("bad.lzh"), c.entries);
        EXPECT_THROW(extractOneFile(dir.file("bad.lzh"), dir.file("out"), "vqacc.fbk"), ArchiveError) << c.what;
        EXPECT_EQ(readFile(dir.file("out") / "vqacc.fbk"), "old copy") << c.what;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("out")), {}), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "vqacc.fbk"));
    EXPECT_THROW(extractOneFile(dir.file("bad.lzh"), dir.file("out"), "../vqacc.fbk"), ArchiveError);
}

TEST(FileArchiveTest, DamagedArchivesFailTheCheckAndTheExtraction) {
    testsupport::TempDir dir("rendo-arc");
    std::filesystem::create_directory(dir.file("out"));
    writeFile(dir.file("vqacc.fbk"), sampleData(200000));
    archiveOneFile(dir.file("a.lzh"), dir.file("vqacc.fbk"));
    std::string bytes = readFile(dir.file("a.lzh"));

    // Half of the compressed stream: it begins properly and ends too early.
    writeFile(dir.file("cut.lzh"), bytes.substr(0, bytes.size() / 2));
    std::string flipped = bytes;
    // The exclusive or with a value other than 0 changes the byte whatever it was, and the length
    // stays the same.
    flipped[flipped.size() / 2] ^= 0x55;
    writeFile(dir.file("flip.lzh"), flipped);
    writeFile(dir.file("junk.lzh"), "not an archive at all");
    // "missing.lzh" is never written: a file that is not there counts as a failed check, not as an
    // exception from checkArchive.
    for (const char* name : {"cut.lzh", "flip.lzh", "junk.lzh", "missing.lzh"}) {
        EXPECT_FALSE(checkArchive(dir.file(name))) << name;
        EXPECT_THROW(extractOneFile(dir.file(name), dir.file("out"), "vqacc.fbk"), ArchiveError) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));

    // Both entries are intact; the check fails because there are two of them.
    writeArchive(dir.file("two.lzh"), {{"a", "1"}, {"b", "2"}});
    EXPECT_FALSE(checkArchive(dir.file("two.lzh")));
    // With no source file, the call throws and must not leave an archive behind under the target
    // name.
    EXPECT_THROW(archiveOneFile(dir.file("x.lzh"), dir.file("nothing.fbk")), ArchiveError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.lzh")));
}

TEST(FileArchiveTest, EveryFileOfTheCommunicationStepsIsItsOwnersAloneWhateverTheUmask) {
    // The archive, the enciphered and deciphered files and the extracted backup, written as an
    // ordinary user under the widest umask.
    testsupport::TempDir dir("rendo-arc");
    const fs::path source = dir.file("vqacc.fbk"), archive = dir.file("send.tgz"), cipher = dir.file("send.enc"),
                   plain = dir.file("back.tgz"), out = dir.file("out");
    writeFile(source, sampleData(5000));
    fs::create_directory(out);
    testsupport::giveToOrdinaryUser(dir.path().string());
    // The umask belongs to the process, so clearing it in the child leaves the test program's own
    // alone. With a umask of 0 nothing is masked off, and 0600 can only come from the code that
    // creates or sets up the file.
    const auto r = testsupport::runInChild(
        [&] {
            ::umask(0);
            archiveOneFile(archive, source);
            EncryptFile(archive, cipher, "password");
            DecryptFile(cipher, plain, "password");
            extractOneFile(plain, out, "vqacc.fbk");
            return 0;
        },
        true);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const fs::path& f : {archive, cipher, plain, out / "vqacc.fbk"}) {
        SCOPED_TRACE(f.string());
        EXPECT_EQ(fs::status(f).permissions(), fs::perms(0600));
    }
    EXPECT_TRUE(testsupport::sameBytes(readFile(out / "vqacc.fbk"), readFile(source)));
}
