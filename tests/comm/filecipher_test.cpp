/*
 * Checks the file cipher by enciphering a patterned text and then reading back good, altered and
 * shortened copies of it. The fixture leaves the plain bytes, the cipher bytes and the file
 * "a.wen" ready for each test, which change copies and never the fixture's own. A failure has to
 * carry the right reason, the same from CheckCipherFile and DecryptFile, and must leave an
 * existing target as it was. The tests count on the layout: a header of 88 bytes whose last 16 are
 * a digest of the first 72, then the text at its own length, then a tag of 16 bytes.
 */
#include "comm/filecipher.h"
#include "tests/support/tempdir.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace comm;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class FileCipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // i * 131 alone would repeat every 256 bytes; the shifted part changes every 128 bytes and
        // stretches the period to 32768. For example, i = 1 gives 131 and i = 128 gives 128 ^ 1 =
        // 129.
        for (std::size_t i = 0; plain.size() < 700000; ++i) plain += static_cast<char>((i * 131) ^ (i >> 7));
        writeFile(dir.file("a.lzh"), plain);
        EncryptFile(dir.file("a.lzh"), dir.file("a.wen"), password);
        cipher = readFile(dir.file("a.wen"));
    }
    testsupport::TempDir dir{"rendo-cipher"};
    std::string plain;
    std::string cipher;
    // Built from two parts; the cases below change one part at a time, once only in the case of a
    // letter, and each must count as a wrong password.
    const std::string password = cipherPassword("Rv7#kQ", "通信パス1");
};

// Turns the exception into its reason so that it can be compared with CheckCipherFile's result.
// None means that deciphering went through; an exception of another type passes on to the test.
CipherFailure decipherFails(const std::filesystem::path& src, const std::filesystem::path& target, const std::string& pw) {
    try {
        DecryptFile(src, target, pw);
    } catch (const CipherError& e) {
        return e.failure();
    }
    return CipherFailure::None;
}

}  // namespace

TEST_F(FileCipherTest, RoundTripWithTheSamePassword) {
    // 700000 bytes of text become 700104.
    EXPECT_EQ(cipher.size(), plain.size() + 88 + 16);
    EXPECT_EQ(cipher.find(plain.substr(1000, 64)), std::string::npos);
    EXPECT_EQ(CheckCipherFile(dir.file("a.wen"), password), CipherFailure::None);
    DecryptFile(dir.file("a.wen"), dir.file("b.lzh"), password);
    EXPECT_TRUE(testsupport::sameBytes(readFile(dir.file("b.lzh")), plain));

    // A fresh salt and nonce each time: the same file never enciphers the same way twice.
    EncryptFile(dir.file("a.lzh"), dir.file("c.wen"), password);
    EXPECT_FALSE(readFile(dir.file("c.wen")) == cipher);

    writeFile(dir.file("empty"), "");
    EncryptFile(dir.file("empty"), dir.file("empty.wen"), password);
    DecryptFile(dir.file("empty.wen"), dir.file("empty.out"), password);
    EXPECT_EQ(readFile(dir.file("empty.out")), "");
}

TEST_F(FileCipherTest, WrongPasswordFlippedByteAndTruncationEachFailWithTheirReason) {
    std::string flippedBody = cipher;
    // Offset 350088, the middle of the text behind the header.
    flippedBody[88 + plain.size() / 2] ^= 0x01;
    std::string flippedTag = cipher;
    flippedTag.back() ^= 0x80;
    std::string flippedHeader = cipher;
    // Byte 20 is among the 72 that the digest covers, so the change must be reported as damage and
    // not as a wrong password, though another salt would also lead to another key.
    flippedHeader[20] ^= 0x01;  // the salt
    struct Case {
        const char* what;
        std::string bytes;
        std::string password;
        CipherFailure failure;
    } cases[] = {
        {"wrong password", cipher, cipherPassword("Rv7#kQ", "通信パス2"), CipherFailure::WrongPassword},
        {"other prefix", cipher, cipherPassword("Rv7#kq", "通信パス1"), CipherFailure::WrongPassword},
        {"flipped byte in the text", flippedBody, password, CipherFailure::Damaged},
        {"flipped byte in the tag", flippedTag, password, CipherFailure::Damaged},
        {"flipped byte in the header", flippedHeader, password, CipherFailure::Damaged},
        {"cut in the text", cipher.substr(0, cipher.size() - 1000), password, CipherFailure::Truncated},
        {"cut by one byte", cipher.substr(0, cipher.size() - 1), password, CipherFailure::Truncated},
        {"cut in the header", cipher.substr(0, 40), password, CipherFailure::Truncated},
        {"appended bytes", cipher + "x", password, CipherFailure::Damaged},
        {"not a cipher file", plain, password, CipherFailure::NotCipherFile},
    };
    writeFile(dir.file("out.lzh"), "previous");
    // One byte missing is Truncated while one byte too many is Damaged, so the length has to be
    // judged as well as the tag. The 40-byte piece ends inside the header.
    for (const Case& c : cases) {
        writeFile(dir.file("bad.wen"), c.bytes);
        EXPECT_EQ(CheckCipherFile(dir.file("bad.wen"), c.password), c.failure) << c.what;
        EXPECT_EQ(decipherFails(dir.file("bad.wen"), dir.file("out.lzh"), c.password), c.failure) << c.what;
        EXPECT_EQ(readFile(dir.file("out.lzh")), "previous") << c.what;  // nothing half-written
        EXPECT_FALSE(cipherFailureText(c.failure).empty());
    }
    EXPECT_NE(cipherFailureText(CipherFailure::WrongPassword), cipherFailureText(CipherFailure::Damaged));
    EXPECT_NE(cipherFailureText(CipherFailure::Damaged), cipherFailureText(CipherFailure::Truncated));
    // A source that cannot be opened has a reason of its own, apart from one that is too short.
    EXPECT_EQ(decipherFails(dir.file("missing.wen"), dir.file("out.lzh"), password), CipherFailure::Io);
    EXPECT_THROW(EncryptFile(dir.file("missing"), dir.file("x.wen"), password), CipherError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wen")));
}

TEST_F(FileCipherTest, KeyParametersOtherThanTheWritersAreRefusedAsDamagedBeforeAnyKeyIsDerived) {
    // The header's digest is not keyed: a crafted file carries parameters with a digest that
    // matches. Cheap ones first, so that a reader that derives keys stops before the costly ones.
    struct Case {
        // The writer uses 15/8/1. Lower values are refused like higher ones, and several cases
        // differ in a single parameter, so a mere upper limit or a check of only one of the three
        // would not pass.
        unsigned logN, r, p;
    } cases[] = {{14, 8, 1}, {15, 7, 1}, {15, 8, 2}, {16, 8, 1}, {10, 1, 1}, {20, 8, 1}, {22, 32, 16}, {22, 255, 255}};
    writeFile(dir.file("out.lzh"), "previous");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logN << "/" << c.r << "/" << c.p);
        std::string crafted = cipher;
        crafted[9] = static_cast<char>(c.logN);
        crafted[10] = static_cast<char>(c.r);
        crafted[11] = static_cast<char>(c.p);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        // The digest is made anew over the changed first 72 bytes, and the first 16 of its 32
        // bytes are stored. With the old digest the file would be refused for the mismatch, and
        // the parameters would not be tested at all.
        ASSERT_EQ(EVP_Digest(crafted.data(), 72, md, &len, EVP_sha256(), nullptr), 1);
        std::memcpy(crafted.data() + 72, md, 16);
        writeFile(dir.file("crafted.wen"), crafted);
        // ASSERT ends the test at the first case that is not refused, before the costlier ones
        // that follow.
        ASSERT_EQ(CheckCipherFile(dir.file("crafted.wen"), password), CipherFailure::Damaged);
        ASSERT_EQ(decipherFails(dir.file("crafted.wen"), dir.file("out.lzh"), password), CipherFailure::Damaged);
        EXPECT_EQ(readFile(dir.file("out.lzh")), "previous");
    }
    // The writer's own parameters still read.
    EXPECT_EQ(cipher[9], 15);
    EXPECT_EQ(cipher[10], 8);
    EXPECT_EQ(cipher[11], 1);
    EXPECT_EQ(CheckCipherFile(dir.file("a.wen"), password), CipherFailure::None);
}
