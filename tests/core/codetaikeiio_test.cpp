// Code systems: the installation's code-system files imported into USERCODE of a real system
// database, the product check, and the repair of the rows' kinds.
#include "core/codetaikeiio.h"

#include "core/appinfo.h"
#include "platform/text.h"
#include "tests/core/dmtest.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

fs::path fixture(const std::string& name) { return testsupport::sourceDir() / "tests/fixtures/codetaikei" / name; }

// Each test starts with a connected system database and a product identity in AppInfo. The product
// field at the end of a file's header has to fit OEM, and AppTitle is the name quoted in the
// refusal message.
class CodeTaikei : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        systemDb();
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
        AppInfo.Application.OEM = "Zelmar";
        AppInfo.Application.VerTest = "";
        AppInfo.Zaimu.AppTitle = "ゼルマー財務";
    }
    void TearDown() override {
        // AppInfo is global, so it goes back to its defaults here; otherwise the product name from
        // SetUp would carry over into later tests of the same process.
        AppInfo = TAppInfoRec{};
        DataModuleTest::TearDown();
    }

    struct Row {
        std::string name;
        int dataType = 0, codeType = 0;
        std::vector<std::string> blobs;  // INIDAT1..8 in UTF-8
    };
    // Reads one slot in a transaction of its own. A record number without a row gives a default
    // Row: empty name, both kinds 0 and no blobs. That is why a caller has to check the size of
    // blobs before indexing it.
    Row row(int recNo) {
        db::Transaction tr(dm->IBDatabaseDEF);
        tr.start();
        db::Statement q(tr, "SELECT * FROM USERCODE WHERE RECNO = :R");
        q.setInt("R", recNo);
        q.execute();
        Row r;
        if (q.fetch()) {
            r.name = q.field("NAME").asString();
            r.dataType = q.field("DATATYPE").asInt();
            r.codeType = q.field("CODETYPE").asInt();
            // INIDATn lands in blobs[n - 1]. The CP932 bytes become UTF-8 here so that they
            // compare with the literals in this source.
            for (int n = 1; n <= 8; ++n)
                r.blobs.push_back(text::fromCp932(q.field("INIDAT" + std::to_string(n)).asBytes()));
        }
        q.close();
        tr.commit();
        return r;
    }
    // Puts a header straight into INIDAT1, past the importer, and sets both kinds to 1 whatever
    // the header says. This is an UPDATE, so the slot must already exist.
    void mark(int recNo, const std::string& header) {
        db::Transaction tr(dm->IBDatabaseDEF);
        tr.start();
        db::Statement u(tr, "UPDATE USERCODE SET NAME = 'x', DATATYPE = 1, CODETYPE = 1, INIDAT1 = :H WHERE RECNO = :R");
        u.setBytes("H", text::toCp932(header));
        u.setInt("R", recNo);
        u.execute();
        tr.commit();
    }
};

}  // namespace

TEST_F(CodeTaikei, AFileIsImportedIntoItsRowGroupedByKind) {
    TCodeTaikeiIO io;
    ASSERT_TRUE(io.ImportFile(fixture("code01.txt"), 3));
    const Row r = row(3);
    EXPECT_EQ(r.name, "法人標準科目体系");
    EXPECT_EQ(r.dataType, 1);
    EXPECT_EQ(r.codeType, 1);
    ASSERT_EQ(r.blobs.size(), 8u);
    EXPECT_EQ(r.blobs[0], "1,法人標準科目体系,1,1,12.0.0,Zelmar\r\n");
    // The leading digit of a line's first field selects the blob: 2, 21 and 22 share INIDAT2, 3
    // and 31 share INIDAT3, 7 and 71 share INIDAT7.
    EXPECT_EQ(r.blobs[1],
              "2,1100,101,1110,1100,現金,1,B\r\n2,1200,103,1110,1100,普通預金,1,B\r\n"
              "2,1570,151,1180,1100,仮払消費税,1,B\r\n2,2170,251,2180,2100,仮受消費税,3,B\r\n"
              "2,4100,401,4110,4100,売上高,3,P\r\n2,6100,604,6110,6100,旅費交通費,1,P\r\n"
              "21,1200,001,みずほ銀行\r\n22,1200,002,三井住友銀行\r\n");
    EXPECT_EQ(r.blobs[2], "3,01,東京営業部\r\n31,02,大阪営業部\r\n");
    EXPECT_EQ(r.blobs[3], "4,1110,現金及び預金\r\n");
    EXPECT_EQ(r.blobs[6], "7,1,貸借対照表\r\n71,2,損益計算書\r\n");
    EXPECT_EQ(r.blobs[7], "8,910,区分未定\r\n");
    // This also covers INIDAT5 and INIDAT6, whose contents are not compared above.
    for (const auto& b : r.blobs) EXPECT_THAT(b, testing::Not(HasSubstr("取り込まれません")));
    EXPECT_EQ(row(4).name, "") << "other rows untouched";
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(CodeTaikei, AFileOfAnotherProductIsRefusedWithTheReason) {
    TCodeTaikeiIO io;
    EXPECT_FALSE(io.ImportFile(fixture("code-other.txt"), 2));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Information);
    EXPECT_EQ(ui.shown[0].text, "このプログラムでは、該当のデータ（製品区分）を処理することが出来ません。"
                                "ゼルマー財務以外で作成されたデータの可能性があります。");
    EXPECT_EQ(row(2).dataType, 0);
    // Failure has two forms: a refused product returns false after a message, while a file that
    // cannot be opened throws, so a caller has to handle both.
    EXPECT_THROW(io.ImportFile(fixture("missing.txt"), 2), std::system_error);
}

TEST_F(CodeTaikei, TheProductCheckFollowsTheEdition) {
    struct Case {
        int oem;
        std::string kind;
        bool ok;
        bool message;
    };
    // Edition 0 accepts its own name or an empty one, edition 1 only its own name. Edition 2
    // refuses the empty name, and edition 3 refuses even the matching name, without giving a
    // reason.
    const Case cases[] = {
        {0, "Zelmar", true, false}, {0, "", true, false},  {0, "-", false, true}, {0, "Other", false, true},
        {1, "Zelmar", true, false}, {1, "", false, true},  {2, "", false, true},  {3, "Zelmar", false, false},
    };
    for (const Case& c : cases) {
        OemType = static_cast<std::uint8_t>(c.oem);
        // Starting from a non-empty text proves that a refusal without a reason clears the
        // caller's string instead of leaving the old one.
        std::string message = "stale";
        EXPECT_EQ(TCodeTaikeiIO::CheckSeihinKubun(c.kind, message), c.ok) << c.oem << " '" << c.kind << "'";
        if (!c.ok) {
            EXPECT_EQ(!message.empty(), c.message) << c.oem << " '" << c.kind << "'";
        }
    }
    // OemType is global too; left at 3 it would make later imports fail.
    OemType = 0;
}

TEST_F(CodeTaikei, UpDateRecoredAnswersFalseWhenNothingWasWritten) {
    TCodeTaikeiIO io;
    TCodeTaikeiRec2 rec;
    rec.RecNo = 99;  // there is no such slot
    rec.Name = "体系";
    rec.DataType = 1;
    rec.CodeType = 1;
    EXPECT_FALSE(io.UpDateRecored(rec));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, HasSubstr("コード体系の更新に失敗しました。"));
    // Emptied so that the check below sees only messages from the two refusals that follow.
    ui.shown.clear();

    rec.RecNo = 1;
    rec.Name.clear();
    EXPECT_FALSE(io.UpDateRecored(rec)) << "an empty name";
    rec.Name = "体系";
    rec.CodeType = 0;
    EXPECT_FALSE(io.UpDateRecored(rec)) << "code type 0";
    EXPECT_TRUE(ui.shown.empty()) << "refused without a message";
    EXPECT_EQ(row(1).dataType, 0);
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

TEST_F(CodeTaikei, RowsMarkedOneAndOneTakeTheKindsOfTheirHeader) {
    mark(5, "1,医療法人科目体系,3,1,12.0.0,Zelmar\r\n2,1100,101\r\n");
    mark(6, "1,個人科目体系,1,3,12.0.0,Zelmar\r\n");
    // The rows must be marked before this line, because the constructor does the repair. Row 5
    // goes from 1 to the 3 in its header; row 6 keeps code type 1 although its header says 3,
    // since its data type is 1.
    TCodeTaikeiIO io;  // repairs on creation
    EXPECT_EQ(row(5).dataType, 3);
    EXPECT_EQ(row(5).codeType, 1);
    EXPECT_EQ(row(6).dataType, 1) << "a header of data type 1 changes nothing";
    EXPECT_EQ(row(6).codeType, 1);

    // An imported file goes through the same road.
    ASSERT_TRUE(io.ImportFile(fixture("code02.txt"), 7));
    EXPECT_EQ(row(7).dataType, 3);
}
