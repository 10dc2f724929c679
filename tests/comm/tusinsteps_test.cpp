// The steps of a communication run on a demo installation: the backup of a company with its
// information block, the restore of a received copy after the checks (agreed, refused, or of a
// merged kind that does not fit), the cloud-share line by data version, the approved-journal
// block, the analysis-upload hook and the data-list write-back.
#include "comm/tusinbackup.h"
#include "comm/tusinchecks.h"
#include "comm/tusincloudline.h"
#include "comm/tusindatalist.h"
#include "core/backuprestorethread.h"
#include "platform/text.h"
#include "tests/comm/tusinfixture.h"
#include "tests/core/mynumbertest.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

using tusintest::slurp;

// The restore tests here follow one pattern: a backup made in send mode is moved into the receive
// folder, the company to be overwritten is opened and disconnected again, and RestoreData runs on
// it. Which data set is the target comes from SystemDef.DataDir, which openCompany points at the
// company it opens, so a test has to open its target after receiveBackupOf. The messages gathered
// in ui, the database bytes and the leftover folders then show whether the target was replaced or
// left alone. Tests of the smaller steps set SystemDef or AccInf directly.
class TusinSteps : public tusintest::TusinTest {
protected:
    // The received copy of a demo company in the receive folder.
    void receiveBackupOf(int rec) {
        openCompany(rec);
        TTusinRun run;
        run.SyoriType = 1;
        // ASSERT_TRUE returns from the function it stands in, which is why this helper is void. It
        // ends the helper alone; the calling test carries on.
        ASSERT_TRUE(BackupData(run, true)) << ui.texts();
        DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
        // Send and receive use the same file name in different folders, so a move is all that a
        // transfer amounts to here. It also leaves no backup behind in the send folder, and a
        // failing rename throws.
        fs::rename(TTusinRun::SendFolder() + "/" + DataBackupFile, TTusinRun::ReceiveFolderOfRun() + "/" + DataBackupFile);
    }
    std::vector<std::string> privateWorkFolders() const {
        std::vector<std::string> out;
        // rfind with position 0 can match at the start of the name only: "tusin-Kd83Qz" is listed,
        // while "my-tusin-1" yields npos and is passed over.
        for (const auto& e : fs::directory_iterator(SystemDef.TempDir))
            if (e.path().filename().string().rfind("tusin-", 0) == 0) out.push_back(e.path().string());
        return out;
    }
};

}  // namespace

TEST_F(TusinSteps, BackupOfADemoCompanyEndsWithItsInformationBlock) {
    openCompany(1);
    const std::string name = AccInf.SHOUGOU;
    TTusinRun run;
    run.SyoriType = 1;
    ASSERT_TRUE(BackupData(run, true)) << ui.texts();
    EXPECT_FALSE(DM->IBTransactionDAT.isActive()) << "the backup ends the transaction it started";

    const std::string bytes = slurp(TTusinRun::SendFolder() + "/" + DataBackupFile);
    const std::string marker = TBackupRestoreThread::DataInfoMarker;
    // The search runs from the end because the database bytes before the block are arbitrary and
    // could contain the marker text too.
    const auto at = bytes.rfind(marker);
    ASSERT_NE(at, std::string::npos);
    // Only the part from the marker on is CP932 text. It is converted before the comparison
    // because the expected names are held in the program's own encoding.
    const std::string block = text::fromCp932(bytes.substr(at));
    EXPECT_THAT(block, HasSubstr("\r\nSHOUGOU=" + name + "\r\n"));
    EXPECT_THAT(block, HasSubstr("\r\nKISHU=" + AccInf.KISHU.toString() + "\r\n"));
    // A relay send leaves the version at zeros in the block, so a restore has to take the real
    // version from the database inside the copy.
    EXPECT_THAT(block, HasSubstr("\r\nDATAVARSION=0.0.0\r\n"));
    EXPECT_EQ(block.substr(block.size() - 2), "\r\n") << "the block is the end of the file";
    // Reading the block back through the class's own reader shows that the written form is also
    // one that a receive can parse.
    TBackupRestoreThread r;
    ASSERT_TRUE(r.ReadDataInfo(TTusinRun::SendFolder() + "/" + DataBackupFile, false));
    EXPECT_EQ(r.Shougou, name);
    EXPECT_GT(r.TotalSiwake, 0);
    EXPECT_EQ(slurp(TDataInfomation::IniFilePath(SystemDef.DataDir)).find("STATUS=4"), std::string::npos);
}

TEST_F(TusinSteps, ARestoreOfAnotherCompanyAsksAndCancelledLeavesTheTargetAsItWas) {
    receiveBackupOf(2);
    openCompany(1);
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    const fs::path target = fs::path(SystemDef.DataDir) / DataFile;
    const std::string before = slurp(target);

    // Only the comparison question is cancelled. Other messages get OK, so that the restore gets
    // as far as asking.
    ui.answer = [](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? ui::mrCancel : ui::mrOk; };
    TTusinRun run;
    run.SyoriType = 2;
    run.CurrentRow = 0;
    EXPECT_FALSE(RestoreData(run, true));
    bool asked = false;
    for (const auto& r : ui.seen)
        if (r.source == "TMessageBox") {
            asked = true;
            EXPECT_EQ(r.caption, "データ照合チェックの結果");
            EXPECT_THAT(r.details, HasSubstr("会社名に違いがありました。"));
        }
    EXPECT_TRUE(asked) << ui.texts();
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both whole database
    // files on a failure.
    EXPECT_TRUE(slurp(target) == before) << "the target database changed";
    EXPECT_FALSE(run.RestoredFlag);
    EXPECT_TRUE(privateWorkFolders().empty());
}

// The received copies carry an information block, which tells neither the data kind nor (from a
// relay send) the version: the question still names them, and Cancel still leaves the target.
TEST_F(TusinSteps, TheQuestionNamesAnotherDataKindAndAnOlderVersionOfTheReceivedCopy) {
    struct Case {
        const char* what;
        int received;
        int major;
        std::vector<std::string> lines;  // the question's lines that must be there
        bool only;                      // and no others
    } cases[] = {
        {"a medical corporation's over a corporation's", 3, 12,
         {"データ種別に違いがありました。", "　【復元元】：医療法人", "　【復元先】：法人"}, false},
        {"an older version of the same data set", 1, 9,
         {"データバージョンが古くなっています。", "　【復元元】：Ver9.0.0", "　【復元先】：Ver12.0.0"}, true},
    };
    ui.answer = [](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? ui::mrCancel : ui::mrOk; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The version is changed before the backup so that the received copy carries it. The
            // inner scope closes this attachment before the company is opened for the backup.
            auto a = attachCompany(c.received);
            dstest::exec(a, "UPDATE ACCVERSION SET MAJOR=" + std::to_string(c.major) + " WHERE REC=1");
        }
        receiveBackupOf(c.received);
        {
            // Back to 12 once the copy is made. In the second case source and target are the same
            // company, so without this both sides would be at version 9 and there would be no
            // difference to ask about.
            auto a = attachCompany(c.received);
            dstest::exec(a, "UPDATE ACCVERSION SET MAJOR=12 WHERE REC=1");
        }
        openCompany(1);
        DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
        const fs::path target = fs::path(SystemDef.DataDir) / DataFile;
        const std::string before = slurp(target);
        // The backup and the previous case may have left messages; clearing them makes sure the
        // question found below belongs to this restore.
        ui.seen.clear();
        TTusinRun run;
        run.SyoriType = 2;
        run.CurrentRow = 0;
        EXPECT_FALSE(RestoreData(run, true));
        const ui::MessageRequest* asked = nullptr;
        for (const auto& r : ui.seen)
            if (r.source == "TMessageBox") asked = &r;
        ASSERT_NE(asked, nullptr) << ui.texts();
        EXPECT_EQ(asked->caption, "データ照合チェックの結果");
        EXPECT_EQ(asked->text, "以下の項目に違いが検出されました。");
        std::string lines;
        // The separator goes between lines and not after the last, giving "a\rb\rc" for three. The
        // expected lines must therefore stand next to each other and in this order in the details.
        for (const std::string& l : c.lines) lines += (lines.empty() ? "" : "\r") + l;
        // A copy of the same company differs in its version alone, so the details can be compared
        // whole. Another company's copy may bring further differences, so there the lines need
        // only be contained.
        if (c.only)
            EXPECT_EQ(asked->details, lines);
        else
            EXPECT_THAT(asked->details, HasSubstr(lines));
        EXPECT_TRUE(slurp(target) == before) << "the target database changed";
        EXPECT_FALSE(fs::exists(RestoreStagingFolder(SystemDef.DataDir)));
        EXPECT_TRUE(privateWorkFolders().empty());
        EXPECT_FALSE(run.RestoredFlag);
    }
}

TEST_F(TusinSteps, AnAgreedRestoreReplacesTheTargetAndRewritesItsListRow) {
    receiveBackupOf(2);
    std::string received;
    {
        auto a = attachCompany(2);
        // The name is taken from company 2 itself, so that finding it in company 1 afterwards
        // proves the data was replaced.
        received = dstest::scalar(a, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
    }
    openCompany(1);
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    TTusinRun run;
    run.SyoriType = 2;
    run.CurrentRow = 0;
    ASSERT_TRUE(RestoreData(run, true)) << ui.texts();
    EXPECT_TRUE(run.RestoredFlag);
    {
        auto a = attachCompany(1);
        EXPECT_EQ(dstest::scalar(a, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"), received);
    }
    EXPECT_FALSE(fs::exists(RestoreStagingFolder(SystemDef.DataDir)));
    EXPECT_TRUE(privateWorkFolders().empty());
    db::Attachment sys = attachSystem();
    // run started out empty: RestoreData filled DataList, and its row 0 has to agree with what
    // DATALIST now stores for REC=1.
    EXPECT_EQ(dstest::scalar(sys, "SELECT ENTTEXT FROM DATALIST WHERE REC=1"), run.DataList[0].ENTTEXT);
}

TEST_F(TusinSteps, AWorkFolderThatAKilledReceiveLeftGoesWithTheNextRestore) {
    // What a receive killed in the middle of its restore leaves: its folder with the received copy.
    const fs::path left = fs::path(SystemDef.TempDir) / "tusin-Kd83Qz";
    // The name begins with "tusin-", the prefix that privateWorkFolders looks for, so the leftover
    // would also show up in the last check.
    fs::create_directory(left);
    { std::ofstream(left / DataBackupFile) << "a copy of a received backup"; }
    receiveBackupOf(1);
    openCompany(1);
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    TTusinRun run;
    run.SyoriType = 2;
    run.CurrentRow = 0;
    ASSERT_TRUE(RestoreData(run, true)) << ui.texts();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(privateWorkFolders().empty());
}

// The received copy is restored into a staging folder first; the data set it would replace
// decides on My Number all the same.
TEST_F(TusinSteps, AReceivedCopyWithoutMyNumberIsRefusedByDataThatManagesIt) {
    receiveBackupOf(1);
    openCompany(1);
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    const std::string target = (fs::path(SystemDef.DataDir) / DataFile).string();
    // My Number is set after the backup was taken, so the target has it and the received copy does
    // not. The other order would put it into both.
    mynumbertest::setMyNumber(target, "old999");
    const auto key = mynumbertest::accReg(target, "＃KEY");
    // Without this check a key missing both before and after the restore would compare as equal
    // below.
    ASSERT_TRUE(key);
    TTusinRun run;
    run.SyoriType = 2;
    run.CurrentRow = 0;
    EXPECT_FALSE(RestoreData(run, true));
    EXPECT_TRUE(ui.saw("マイナンバー情報を管理しているデータへの復元はおこなえません。")) << ui.texts();
    EXPECT_FALSE(run.RestoredFlag);
    EXPECT_EQ(mynumbertest::accReg(target, "＃USE"), "1");
    EXPECT_EQ(mynumbertest::accReg(target, "＃KEY"), key);
    EXPECT_FALSE(fs::exists(RestoreStagingFolder(SystemDef.DataDir)));
}

TEST_F(TusinSteps, AReceivedMergedKindThatDoesNotFitIsRefused) {
    const fs::path target = tmp.path() / "merged";
    fs::create_directories(target);
    { std::ofstream(target / DataFile) << "the data set in use"; }
    SystemDef.DataDir = target.string();
    const std::string received = TTusinRun::ReceiveFolderOfRun() + "/" + DataBackupFile;
    { std::ofstream(received, std::ios::binary) << std::string(4096, '\x01'); }
    // Neither file is a real database, so the refusal has to rest on the information block: Gassan
    // 0 marks the received copy as ordinary data, while AccInf.GassanKbn 1 marks the current data
    // as merged.
    TBackupRestoreThread w;
    w.Shougou = "合算元商事";
    w.Kishu = "2024/04/01";
    w.Kimatu = "2025/03/31";
    w.Gassan = 0;
    w.WriteDataInfo(received);
    AccInf.GassanKbn = 1;

    TTusinRun run;
    run.SyoriType = 2;
    run.CurrentRow = 0;
    EXPECT_FALSE(RestoreData(run, true));
    ASSERT_FALSE(ui.seen.empty());
    EXPECT_EQ(ui.seen.back().text, "現在の処理データは、合算データですが、受信したデータは、通常データなので、復元出来ません。");
    EXPECT_EQ(ui.seen.back().kind, ui::MsgKind::Warning);
    EXPECT_EQ(slurp(target / DataFile), "the data set in use");
}

TEST_F(TusinSteps, WithoutARowOrABackupTheRestoreEndsAtOnce) {
    TTusinRun run;
    run.SyoriType = 2;
    // A row far beyond the data list ends the restore silently. Row 0 exists, so the second call
    // gets as far as looking for the backup and reports that it is absent.
    run.CurrentRow = 32700;
    SystemDef.DataDir = folderOf(1);
    EXPECT_FALSE(RestoreData(run, true));
    EXPECT_TRUE(ui.seen.empty());
    run.CurrentRow = 0;
    EXPECT_FALSE(RestoreData(run, true));
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].text, "この場所には、バックアップファイル(vqacc.fbk)がありませんでした。\r");
}

TEST_F(TusinSteps, TheCloudLineIsClearedOnlyAboveVersion11_0_0) {
    struct Case {
        int major, minor1, minor2;
        const char* line;
    } cases[] = {{11, 0, 0, "3"}, {11, 0, 1, "0"}, {11, 1, 0, "0"}, {12, 0, 0, "0"}};
    SystemDef.DataDir = folderOf(1);
    for (const auto& c : cases) {
        {
            auto a = attachCompany(1);
            dstest::exec(a, "UPDATE ACCDEF1 SET CLOUD_LINE=3, CLOUD_TIME=NULL WHERE REC=1");
            dstest::exec(a, "UPDATE ACCVERSION SET MAJOR=" + std::to_string(c.major) + ", MINOR1=" +
                                std::to_string(c.minor1) + ", MINOR2=" + std::to_string(c.minor2) + " WHERE REC=1");
        }
        TTusinRun run;
        run.SyoriType = 2;
        EXPECT_TRUE(ReadVersionOrClearCloudLine(run, 0)) << ui.texts();
        // The result is true for 11.0.0 as well, although CLOUD_TIME stays NULL there: having
        // nothing to write does not count as a failure.
        EXPECT_TRUE(WriteCloudTime(run, Date::fromYmdHms(2025, 6, 1, 12, 30, 0)));
        EXPECT_TRUE(ReadVersionOrClearCloudLine(run, 1));
        EXPECT_EQ(run.CloudDataVersion[0], c.major);
        EXPECT_EQ(run.CloudDataVersion[2], c.minor2);
        auto a = attachCompany(1);
        EXPECT_EQ(dstest::scalar(a, "SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1"), c.line)
            << c.major << "." << c.minor1 << "." << c.minor2;
        // The cases expect "0" exactly where the version is above 11.0.0, so the same value tells
        // whether a time must have been stored: 11.0.1 gives a count of 1, 11.0.0 a count of 0.
        const bool newer = std::string(c.line) == "0";
        EXPECT_EQ(dstest::scalar(a, "SELECT COUNT(*) FROM ACCDEF1 WHERE REC=1 AND CLOUD_TIME IS NOT NULL"),
                  newer ? "1" : "0");
    }
}

TEST_F(TusinSteps, ApprovedJournalsBlockAndSoDoesAnUnreadableDataSet) {
    SystemDef.DataDir = folderOf(1);
    TTusinRun run;
    run.SyoriType = 3;
    EXPECT_FALSE(HasApprovedJournals(run)) << ui.texts();
    {
        auto a = attachCompany(1);
        // MIN(SWKREC) picks a journal that exists, so the approval belongs to a real entry.
        dstest::exec(a, "INSERT INTO SIWAKE_SHONIN (SWKREC, SHONIN_OPCODE) SELECT MIN(SWKREC), 100000010 FROM SIWAKE");
    }
    EXPECT_TRUE(HasApprovedJournals(run));
    SystemDef.DataDir = (tmp.path() / "nothing").string();
    // If the data set cannot be opened, the answer is true, as if approved journals had been
    // found: the caller is held back when nothing could be checked.
    EXPECT_TRUE(HasApprovedJournals(run));
    EXPECT_TRUE(ui.saw("ユーザーデータベースの接続処理に失敗しました。"));
}

TEST_F(TusinSteps, TheAnalysisUploadReportsThatItIsNotAvailable) {
    TTusinRun run;
    EXPECT_FALSE(UploadAnalysisData(run));
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_THAT(ui.seen[0].text, HasSubstr("経営テスミルクラウドデータを送信できません。 エラー : 800 "));
    EXPECT_EQ(ui.seen[0].kind, ui::MsgKind::Error);
}

TEST_F(TusinSteps, CommSettingsNeedAnIdAndAPassword) {
    // A full-width and an ordinary space together count as no ID, so the check must not stop at
    // testing for an empty string.
    AccInf.WEB_HOLDER = "　 ";
    AccInf.PASWORD = "ABC123";
    EXPECT_FALSE(CheckCommSettings());
    AccInf.WEB_HOLDER = "123456789012";
    AccInf.PASWORD = "";
    EXPECT_FALSE(CheckCommSettings());
    AccInf.PASWORD = "ABC123";
    EXPECT_TRUE(CheckCommSettings());
    // The two refusals gave one message each, and the accepted settings gave none.
    ASSERT_EQ(ui.seen.size(), 2u);
    EXPECT_EQ(ui.seen[0].text, "　\r\n通信IDが設定されてません。クラウドシェア設定で設定して下さい。\r\n ");
}

TEST_F(TusinSteps, TheListRowIsWrittenBackAndAMissingRowIsReported) {
    TTusinRun run;
    SystemDef.DataDir = folderOf(1);
    ASSERT_EQ(GetDataListRecord(run), 3);
    run.DataList.resize(1);
    run.DataList[0].ENTTEXT = "書き戻し";
    EXPECT_TRUE(UpdateDataListRecord(run, 0));
    {
        db::Attachment sys = attachSystem();
        EXPECT_EQ(dstest::scalar(sys, "SELECT ENTTEXT FROM DATALIST WHERE REC=1"), "書き戻し");
    }
    // PASNAME is what ties the entry to its DATALIST row. A folder that no row names updates
    // nothing, which gives false and a message.
    run.DataList[0].PASNAME = (tmp.path() / "9999").string();
    EXPECT_FALSE(UpdateDataListRecord(run, 0));
    EXPECT_TRUE(ui.saw("データリストが更新出来ません。"));
    // A blank PASNAME, here a full-width space, is treated differently from an unknown one: it
    // throws instead of returning false.
    run.DataList[0].PASNAME = "　";
    EXPECT_THROW(UpdateDataListRecord(run, 0), std::runtime_error);
}

