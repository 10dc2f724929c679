/*
 * Checks the exact bytes of relay requests and the settings they depend on. Builder functions such
 * as cloudAreaRequest and sentNoticeRequest collect a code and ordered parameters in a
 * RelayRequest, and bytes() turns that and a host name into the HTTP text. Values that could break
 * the request line or a header must raise RequestValueError. The last test reads the relay section
 * of an ini file and checks which FTP hosts it admits.
 */
#include "comm/relayrequest.h"
#include "comm/relaysettings.h"
#include "platform/inifile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

using namespace comm;

TEST(RelayRequestTest, EscapingLeavesTheBase64AlphabetReadableAndEncodesTheRest) {
    // Escapes use lower-case hex digits and work on single bytes, so a two-byte CP932 character
    // becomes two escapes. Letters, digits and - . _ ~ / pass unchanged.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"jlI/ie+OUg==", "jlI/ie%2bOUg%3d%3d"},  // "+" and "=" as the relay host reads them, "/" as is
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b c?d#e%", "a%26b%20c%3fd%23e%25"},   // nothing can start another parameter
        {"\x82\xa0", "%82%a0"},                    // CP932 bytes
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeRequestValue(c.in), c.out) << c.in;
}

TEST(RelayRequestTest, SlotAndValueTexts) {
    EXPECT_EQ(slotText(1), "01");
    EXPECT_EQ(slotText(9), "09");
    EXPECT_EQ(slotText(10), "10");
    // The date is followed by a time of 0000, giving twelve digits.
    EXPECT_EQ(fiscalDateText(*Date::fromYmd(2024, 4, 1)), "202404010000");
    // Major and minor number take two digits each.
    EXPECT_EQ(versionText(3, 7), "0307");
    // Still unescaped: "+" and "=" are replaced only when the request text is built.
    EXPECT_EQ(dataNameValue("山?会山"), "jlI/ie+OUg==");
}

TEST(RelayRequestTest, AreaRequestBytes) {
    RelayRequest r = cloudAreaRequest("INST-0042", "ABCD12345678", 3, 1);
    EXPECT_EQ(r.bytes("relay.example.jp"),
              "GET /request.php?Scode=1730&sSno=INST-0042&sFName=ABCD12345678&fSname=03&fShare=1 HTTP/1.0\r\n"
              "Host: relay.example.jp\r\n"
              "User-Agent: Morvane\r\n"
              "Connection: Close\r\n"
              "\r\n"
              "\r\n");
}

TEST(RelayRequestTest, SentNoticeCarriesItsValuesInOrder) {
    SentNotice n;
    n.slot = 10;
    n.dataName = "山?会山";
    n.nendo = 12;
    n.kishu = *Date::fromYmd(2024, 4, 1);
    n.kimatu = *Date::fromYmd(2025, 3, 31);
    // Both characters would otherwise end this value and begin a parameter x; escaped, they come
    // out as pw%26x%3d1.
    n.password = "pw&x=1";
    n.version = versionText(3, 1);
    RelayRequest r = sentNoticeRequest("1820", "INST", "ABCD12345678", n);
    EXPECT_EQ(r.bytes("h"),
              "GET /request.php?Scode=1820&sSno=INST&sFName=ABCD12345678&fSname=10&fSg=jlI/ie%2bOUg%3d%3d&fNe=12"
              "&fKis=202404010000&fKie=202503310000&fPa=pw%26x%3d1&fYobi=0301 HTTP/1.0\r\n"
              "Host: h\r\nUser-Agent: Morvane\r\nConnection: Close\r\n\r\n\r\n");
}

TEST(RelayRequestTest, LineBreaksAndUnusableHostsAreRefused) {
    SentNotice n;
    n.slot = 1;
    // Line breaks are refused outright instead of being escaped, in a notice's password as well as
    // in the installation ID.
    for (std::string bad : {"a\rb", "a\nb", "\r\n"}) {
        n.password = bad;
        EXPECT_THROW(sentNoticeRequest("1820", "INST", "ID", n).bytes("h"), RequestValueError);
        EXPECT_THROW(cloudAreaRequest(bad, "ID", 1, 1).bytes("h"), RequestValueError);
    }
    RelayRequest ok = slotRequest("1833", "INST", "ID", 1);
    // The host goes into the Host header unescaped, so an empty name, blanks, tabs and line breaks
    // must be rejected here.
    for (std::string host : {"", "h\r\nX-Evil: 1", "a b", "a\tb"}) EXPECT_THROW(ok.bytes(host), RequestValueError) << host;
    EXPECT_THROW(slotRequest("1833", "INST", "\xF0\x9F\x98\x80", 1).bytes("h"), RequestValueError);  // no CP932 form
}

TEST(RelayRequestTest, ServerInformationCodeByProcessingTypeAndEdition) {
    // Types 1, 2, 3, 8 and 23 ask with 1720, and 20, 25 and 26 with 1723. Types 21 and 22 use
    // 1724, here with app 2 or an automatic run, though type 25 keeps 1723 with both. A non-zero
    // OEM type adds sTRKubn=10 for types 1, 2, 25 and 26, while types 3, 8 and 23 send 2, as type
    // 8 shows even with OEM type 1.
    struct Case {
        int type, oem, app;
        bool autoRun;
        std::string code, trKubn;
    } cases[] = {
        {1, 0, 0, false, "1720", ""},     {2, 0, 0, false, "1720", ""},     {1, 1, 0, false, "1720", "10"},
        {2, 2, 0, false, "1720", "10"},   {20, 0, 0, false, "1723", ""},    {21, 0, 2, false, "1724", ""},
        {22, 0, 0, true, "1724", ""},     {25, 1, 2, true, "1723", "10"},   {26, 2, 0, false, "1723", "10"},
        {3, 0, 0, false, "1720", "2"},    {8, 1, 0, false, "1720", "2"},    {23, 0, 0, false, "1720", "2"},
    };
    for (const Case& c : cases) {
        RelayRequest r = serverInfoRequest("S", "F", c.type, c.oem, c.app, c.autoRun);
        EXPECT_EQ(r.code, c.code) << c.type << "/" << c.oem;
        // Stays empty if the parameter is not sent, which is what an empty trKubn in the table
        // expects.
        std::string kubn;
        for (const auto& [k, v] : r.params)
            if (k == "sTRKubn") kubn = v;
        EXPECT_EQ(kubn, c.trKubn) << c.type << "/" << c.oem;
        // Has to stop the test, because the next lines index the first two parameters.
        ASSERT_GE(r.params.size(), 2u);
        EXPECT_EQ(r.params[0].first, "sSno");
        EXPECT_EQ(r.params[1].first, "sFName");
    }
}

TEST(RelaySettingsTest, ReadsTheRelaySectionAndChecksFtpHosts) {
    testsupport::TempDir dir;
    platform::IniFile ini(dir.file("AppInfo.ini"));
    // Nothing has been written to the file yet, so these are the defaults.
    RelaySettings defaults = readRelaySettings(ini);
    EXPECT_EQ(defaults.port, 443);
    EXPECT_TRUE(defaults.caFile.empty());

    ini.writeString("Relay", "Host", "relay.example.jp");
    ini.writeInteger("Relay", "Port", 8443);
    ini.writeString("Relay", "InstallationId", "INST-1");
    ini.writeInteger("Relay", "ConnectTimeout", 700);
    ini.writeInteger("Relay", "ReplyTimeout", 900);
    ini.writeString("Relay", "CaFile", "/etc/relay-ca.pem");
    RelaySettings s = readRelaySettings(ini);
    EXPECT_EQ(s.host, "relay.example.jp");
    EXPECT_EQ(s.port, 8443);
    EXPECT_EQ(s.installationId, "INST-1");
    EXPECT_EQ(s.connectTimeoutMs, 700);
    EXPECT_EQ(s.replyTimeoutMs, 900);
    EXPECT_EQ(s.caFile, "/etc/relay-ca.pem");
    // Without a list only the relay host itself is an FTP host.
    EXPECT_TRUE(s.ftpHostAllowed("RELAY.example.jp"));
    EXPECT_FALSE(s.ftpHostAllowed("ftp.example.jp"));

    ini.writeString("Relay", "FtpHosts", " ftp1.example.jp , FTP2.example.jp");
    s = readRelaySettings(ini);
    // Names are compared without regard to case, and blanks around them are ignored, both in the
    // list and in the name asked for.
    EXPECT_TRUE(s.ftpHostAllowed("ftp2.example.jp"));
    EXPECT_TRUE(s.ftpHostAllowed("ftp1.example.jp "));
    // A list replaces the default instead of adding to it, so the relay host must be listed itself
    // if it also serves FTP.
    EXPECT_FALSE(s.ftpHostAllowed("relay.example.jp"));
    // The whole name has to match; beginning with a listed name is not enough.
    EXPECT_FALSE(s.ftpHostAllowed("ftp1.example.jp.evil"));
    EXPECT_FALSE(s.ftpHostAllowed(""));
}
