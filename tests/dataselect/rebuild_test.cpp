// The rebuild (F7) of the detail dialog on a demo data set: a yes rebuilds the database in place,
// a no or a key pressed while the list name is being composed does nothing, and in the server
// modes a data set that is attached is refused.
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/TxProgressForm.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "platform/inifile.h"
#include "controls/TxCheckBox.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::scalar;

namespace {

class Rebuild : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        demoInstall({demo::corporationCompany()});
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        SystemDef.JobLevel = 9;
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        folder = companyFolder(1);
        fs::create_directories(SystemDef.TempDir);
        dialog.KeepOnClose = true;
        dialog.Row.REC = 1;
        dialog.Row.SHOUGOU = "デモ商事";
        dialog.DataFolder = QString::fromStdString(folder.string());
        dialog.NameEditable = 1;
    }
    db::Attachment company() const {
        return db::Attachment((folder / DataFile).string(),
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    // The database's creation stamp (a restore makes a new one) and its journal count.
    std::pair<std::string, std::string> stampAndJournals() const {
        db::Attachment c = company();
        return {scalar(c, "SELECT MON$CREATION_DATE FROM MON$DATABASE"), scalar(c, "SELECT COUNT(*) FROM SIWAKE")};
    }
    void setStatus(int status) { platform::IniFile(folder / "vqacc.ini").writeInteger("DATASTS", "STATUS", status); }
    int status() const { return platform::IniFile(folder / "vqacc.ini").readInteger("DATASTS", "STATUS", -1); }
    void pressF7() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F7, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        QApplication::sendEvent(&dialog, &release);
    }
    // Names in the data folder and the temporary folder other than the data set's own files.
    std::vector<std::string> workFiles() const {
        std::vector<std::string> left;
        for (const fs::path& dir : {folder, fs::path(SystemDef.TempDir)})
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string name = e.path().filename().string();
                if (name != DataFile && name != "vqacc.ini") left.push_back(name);
            }
        return left;
    }
    bool questionAsked() const { return ui.saw("データの再構築を行いますか？"); }

    fs::path folder;
    TDataSyosaiInfoBox dialog;
};

}  // namespace

TEST_F(Rebuild, YesRebuildsADamagedDataSetInPlace) {
    setStatus(10);
    dialog.Prepare(1);
    ui.seen.clear();
    ASSERT_EQ(dialog.FKeys[6]->CaptionA().Caption(), "F7:再構築");
    const auto before = stampAndJournals();
    ASSERT_NE(before.second, "<none>");
    pressF7();
    ASSERT_FALSE(ui.seen.empty());
    EXPECT_EQ(ui.seen[0].text,
              "データの再構築を行いますか？\r"
              "注意１）データサイズによりデータ再構築に時間がかかる場合があります。再構築中にコンピュータの電源は切らないで下さい。\r"
              "注意２）破損データの場合はデータ再構築が適正に行われない場合があります。");
    EXPECT_TRUE(ui.saw("データの再構築は適正に行われました。")) << ui.texts();
    EXPECT_EQ(dialog.Rebuilt, 1);
    const auto after = stampAndJournals();
    EXPECT_NE(after.first, before.first) << "restored over itself";
    EXPECT_EQ(after.second, before.second);
    EXPECT_TRUE(DM->ValidateFDB(TProtocol::Local, "", (folder / DataFile).string()));
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(dialog.lblStatus->text(), "－") << "prepared again";
    EXPECT_TRUE(workFiles().empty()) << ::testing::PrintToString(workFiles());
    EXPECT_FALSE(dialog.xAnimeProgressDialog1->Running());
}

TEST_F(Rebuild, NoOrAKeyWhileComposingChangesNothing) {
    setStatus(2);
    dialog.Prepare(1);
    ui.seen.clear();
    const auto before = stampAndJournals();

    // While the list name is being composed the key is blank and does nothing.
    QInputMethodEvent composing(QStringLiteral("でも"), {});
    QApplication::sendEvent(dialog.txtListName, &composing);
    EXPECT_EQ(dialog.FKeys[6]->CaptionA().Caption(), "F7:");
    pressF7();
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("でも"));
    QApplication::sendEvent(dialog.txtListName, &committed);
    EXPECT_EQ(dialog.FKeys[6]->CaptionA().Caption(), "F7:再構築");

    ui.answer = [](const ui::MessageRequest&) { return int(ui::mrCancel); };
    pressF7();
    ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
    EXPECT_EQ(ui.seen[0].text.find("注意２）"), std::string::npos) << "only damaged data get the second caution";
    EXPECT_EQ(dialog.Rebuilt, 0);
    EXPECT_EQ(stampAndJournals(), before);
    EXPECT_EQ(status(), 2);
    EXPECT_TRUE(workFiles().empty());
}

// Client/server towards this computer: the in-use test asks the embedded engine, and the row of
// the data list is locked by the operator around the file work unless it was locked before.
TEST_F(Rebuild, ServerModesRefuseAnAttachedDataSetAndLockTheRowAroundTheWork) {
    dialog.Prepare(1);
    ui.seen.clear();
    const auto before = stampAndJournals();
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";
    {
        db::Attachment someoneElse = company();
        pressF7();
    }
    EXPECT_TRUE(ui.saw("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。"))
        << ui.texts();
    EXPECT_FALSE(questionAsked());
    EXPECT_EQ(dialog.Rebuilt, 0);
    EXPECT_EQ(stampAndJournals(), before);

    // Without its database the copy fails: the lock is seen while that is told. The rebuild's own
    // lock names this copy's connection, which carries its sign-on mark (a killed rebuild's lock
    // gives way); one it found stays as it was.
    fs::rename(folder / DataFile, folder / "moved.fdb");
    DM->MarkSignOn(SystemDef.OpKey, "TESTPC");
    const std::string connection = "@" + scalar(DM->IBDatabaseDEF, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    auto datalock = [] { return scalar(DM->IBDatabaseDEF, "SELECT DATALOCK || '|' || YOBI1 FROM DATALIST WHERE REC = 1"); };
    for (int held : {0, 11}) {
        exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET DATALOCK = " + std::to_string(held) + ", YOBI1 = '' WHERE REC = 1");
        dialog.Row.DATALOCK = held;
        std::string during;
        ui.seen.clear();
        ui.answer = [&](const ui::MessageRequest& r) {
            if (r.text == "データ再構築の前処理（会計データのコピー）に失敗しました。") during = datalock();
            return r.defaultResult != ui::mrNone ? r.defaultResult : int(ui::mrOk);
        };
        pressF7();
        EXPECT_TRUE(questionAsked()) << ui.texts();
        EXPECT_EQ(during, held == 0 ? "10|" + connection : std::string("11|")) << held;
        EXPECT_EQ(datalock(), std::to_string(held) + "|") << "unlocked only when locked here";
        EXPECT_EQ(dialog.Rebuilt, 0);
    }
}

// The dialog as a clerk sees it: OK and Cancel clear of the function keys, every key's caption
// inside it, the longest hint in whole lines, and F7 answering from the list-name field as from
// any other control.
TEST_F(Rebuild, KeysLieApartAndF7AnswersInEveryField) {
    setStatus(1);
    dialog.Prepare(1);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.btnOK->isVisible());
    std::vector<QWidget*> keys{dialog.btnOK, dialog.btnCancel};
    for (controls::TxPlButton* k : dialog.FKeys) keys.push_back(k);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(dialog.rect().contains(keys[i]->geometry())) << keys[i]->objectName().toStdString();
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i]->geometry().intersects(keys[j]->geometry()))
                << keys[i]->objectName().toStdString() << " over " << keys[j]->objectName().toStdString();
    }
    for (controls::TxPlButton* k : dialog.FKeys)
        EXPECT_LE(k->fontMetrics().horizontalAdvance(k->CaptionA().Caption()) + 8, k->width())
            << k->CaptionA().Caption().toStdString();
    EXPECT_FALSE(dialog.HintArea->geometry().intersects(dialog.btnOK->geometry()));

    controls::TBSDI::ShowControlHint(dialog.cboxDataUpdateLock, dialog.HintArea);
    EXPECT_TRUE(controls_test::showsAllLines(dialog.HintArea))
        << dialog.HintArea->toPlainText().toStdString() << " in " << dialog.HintArea->viewport()->height() << " px, line "
        << dialog.HintArea->fontMetrics().lineSpacing();

    ui.answer = [](const ui::MessageRequest&) { return int(ui::mrCancel); };
    for (QWidget* field : std::initializer_list<QWidget*>{dialog.txtListName, dialog.cboxDataUpdateLock}) {
        ui.seen.clear();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F7);
        EXPECT_TRUE(questionAsked()) << field->objectName().toStdString();
    }
    dialog.hide();
}

