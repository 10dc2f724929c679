#include "core/textcipher.h"
#include "coretest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using coretest::TempDir;

TEST(EasyEncode, PadsScramblesAndReadsBack) {
    TEasyEncodeInfo info;
    info.KeyWord = "qelvari";
    EasyEncodeInit(info);
    info.TargetLength = 8;
    info.Count = 6;
    info.PlainText = "abc123";
    ASSERT_TRUE(EasyEncode(info));
    EXPECT_EQ(info.PlainText, "abc123AB");  // the filler letters
    EXPECT_EQ(info.CodedText.size(), 8u);
    EXPECT_NE(info.CodedText.substr(0, 6), "abc123");
    const std::string coded = info.CodedText;

    EasyEncodeInit(info);
    EXPECT_EQ(info.KeyWord, "qelvari");
    info.CodedText = coded;
    info.Count = 6;
    ASSERT_TRUE(EasyDecode(info));
    EXPECT_EQ(info.PlainText, "abc123");

    // Round trips of letters and digits, with fillers beyond Z and texts longer than the key word.
    for (std::string plain : {"Zz09", "PASSWORD", "a", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        TEasyEncodeInfo e;
        e.KeyWord = "qelvari";
        e.Count = static_cast<int>(plain.size());
        e.TargetLength = e.Count + 30;
        e.PlainText = plain;
        ASSERT_TRUE(EasyEncode(e));
        ASSERT_EQ(e.CodedText.size(), plain.size() + 30);
        TEasyEncodeInfo d;
        d.KeyWord = "qelvari";
        d.CodedText = e.CodedText;
        d.Count = e.Count;
        ASSERT_TRUE(EasyDecode(d));
        EXPECT_EQ(d.PlainText, plain);
    }

    // Only letters and digits can be scrambled: the coded text ends before anything else.
    TEasyEncodeInfo sym;
    sym.KeyWord = "qelvari";
    sym.PlainText = "ab-cd";
    sym.Count = sym.TargetLength = 5;
    ASSERT_TRUE(EasyEncode(sym));
    EXPECT_EQ(sym.CodedText.size(), 2u);

    TEasyEncodeInfo nokey;
    nokey.PlainText = "abc";
    nokey.Count = nokey.TargetLength = 3;
    EXPECT_FALSE(EasyEncode(nokey));
    EXPECT_EQ(nokey.CodedText, "");
}

TEST(ProtectedText, RoundTripTamperAndWrongKey) {
    TempDir d;
    const fs::path keys = d.path / "common" / "keys";
    TextCipher cipher(keys);
    const std::string plain = "マイナンバー管理キー 1234";
    const std::string coded = cipher.encipher(plain);

    // The key was created on first use, readable by its owner only.
    struct stat st{};
    ASSERT_EQ(::stat(cipher.keyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    EXPECT_EQ(cipher.decipher(coded), plain);
    EXPECT_NE(cipher.encipher(plain), coded);  // a fresh nonce each time
    EXPECT_EQ(coded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
    EXPECT_EQ(coded.find(plain), std::string::npos);

    // Any altered character is refused, never read as another text.
    for (std::size_t i = 0; i + 4 < coded.size(); i += 5) {
        std::string bad = coded;
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        EXPECT_THROW(cipher.decipher(bad), TextCipherError) << i;
    }
    EXPECT_THROW(cipher.decipher(coded.substr(0, coded.size() - 4)), TextCipherError);
    EXPECT_THROW(cipher.decipher("not base64!"), TextCipherError);

    // Another installation's key cannot read it; a folder without a key does not make one to read.
    TextCipher other(d.path / "other");
    other.encipher("x");
    EXPECT_THROW(other.decipher(coded), TextCipherError);
    TextCipher empty(d.path / "empty");
    EXPECT_THROW(empty.decipher(coded), TextCipherError);
    EXPECT_FALSE(fs::exists(empty.keyFile()));

    // The key file is reused, not replaced.
    EXPECT_EQ(TextCipher(keys).decipher(coded), plain);
}

TEST(ProtectedText, SystemEntryPoints) {
    TempDir d;
    SetProtectedTextKeyFolder(d.path / "appdata");
    // A blank text gives an empty result without touching the key.
    EXPECT_EQ(DecipherText("   ", "qelvari", 8), "");
    EXPECT_EQ(EncipherText("", "qelvari", 8), "");
    EXPECT_FALSE(fs::exists(d.path / "appdata"));

    const std::string coded = EncipherText("9876543210", "qelvari", 8);
    ASSERT_FALSE(coded.empty());
    EXPECT_EQ(DecipherText(coded, "qelvari", 10), "9876543210");
    std::string bad = coded;
    bad[0] = bad[0] == 'A' ? 'B' : 'A';
    EXPECT_EQ(DecipherText(bad, "qelvari", 10), "");

    // Without a key folder nothing is enciphered.
    SetProtectedTextKeyFolder({});
    EXPECT_EQ(EncipherText("secret", "qelvari", 8), "");
    EXPECT_EQ(DecipherText(coded, "qelvari", 8), "");
}
