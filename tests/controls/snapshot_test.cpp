// Pictures of the boxes and buttons for a look by eye: run with
// --gtest_also_run_disabled_tests --gtest_filter='*Snapshot*'; PNGs go to $RENDO_SNAPSHOT_DIR (or /tmp).
#include "controls/TMessageBox.h"
#include "controls/TMessageBox2.h"
#include "controls/StandardMessageDialog.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxPlButton.h"
#include "controls/TxProgressForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace controls;

namespace {
// Picks the folder from the variable whenever it is set, otherwise the temp folder. Nothing here
// creates the folder, so it must exist already or the save returns false.
QString snapshotPath(const char* name) {
    const QString dir = qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR") ? qEnvironmentVariable("RENDO_SNAPSHOT_DIR")
                                                                        : QDir::tempPath();
    return QDir(dir).filePath(QString::fromUtf8(name));
}
// The grab comes after a round of events, so that the layout and paint requests raised by show()
// are handled first. A failed save is recorded with EXPECT, so the pictures after it are still
// taken.
void save(QWidget& w, const char* name) {
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(snapshotPath(name)));
}
}  // namespace

TEST(Snapshot, DISABLED_Boxes) {
    TMessage2InfoRec rec;
    // Only the number is assigned, so whatever else the picture shows comes from the record's
    // defaults or from Prepare.
    rec.MsgNo = 0x10003010;
    TMessageBox2 numbered;
    numbered.Prepare(rec);
    save(numbered, "rendo-messagebox2-numbered.png");

    TMessage2InfoRec agree;
    InitMessage2InfoRec(0, agree);
    agree.Buttons = 0x03 | 0x08;
    agree.Lines[0].Text = "選択したデータを削除します。";
    agree.Lines[1].Text = "削除したデータは元に戻せません。";
    agree.Lines[1].Color = 0x0000FF;
    // Lines[2] is skipped and stays as InitMessage2InfoRec left it, which sets the link line apart
    // from the two warnings.
    agree.Lines[3].Text = "操作方法はこちら";
    agree.Lines[3].Link = "https://support.example.jp/";
    agree.AgreeMode = 1;
    agree.AgreeCaption = "データの削除に同意する";
    TMessageBox2 gated;
    gated.Prepare(agree);
    save(gated, "rendo-messagebox2-agree.png");

    TMessageBox box;
    box.Kind = 2;
    box.Caption = "データ照合チェックの結果";
    box.MainText = "以下の項目に違いが検出されました。";
    box.MainColor = Qt::red;
    box.AgreeCaption = "データ復元処理の続行に同意します。";
    box.SetDetailLines({"【会社名】", "　株式会社見本商事", "", "【会計期間】", "　令和6年4月1日～令和7年3月31日"});
    box.Prepare(1);
    save(box, "rendo-messagebox.png");

    ui::MessageRequest error;
    error.kind = ui::MsgKind::Error;
    error.text = "基本情報の取得に失敗しました。";
    // A bare \r, not \n, separates the code from the message, so the picture also shows how the
    // dialog breaks such text.
    error.details = "IBXエラーコード:335544665\rattempt to store duplicate value";
    StandardMessageDialog standard(error);
    save(standard, "rendo-standard.png");
}

TEST(Snapshot, DISABLED_ButtonsAndProgress) {
    QWidget panel;
    panel.resize(420, 150);
    panel.setAutoFillBackground(true);
    struct Spec {
        TxPlButtonStyle style;
        TxPlBtnFrameType frame;
        const char* a;
        const char* b;
        int x, y;
        bool enabled;
    } specs[] = {
        {bsNormal, bffFlat, "OK", "", 10, 10, true},
        {bsFlat, bffEtched, "F1", "ヘルプ", 110, 10, true},
        {bsFlat, bffBump, "実行", "", 210, 10, true},
        {bsRoundRect, bffFlat, "データ選択を開く", "", 300, 10, true},
        {bsNormal, bffFlat, "キャンセル", "", 10, 60, false},
        {bsRoundRectNoFrame, bffFlat, "閉じる", "", 110, 60, true},
    };
    TxPlButton* focused = nullptr;
    for (const Spec& s : specs) {
        // The panel owns the buttons. They are created before panel.show(), because Qt does not
        // show a child added to a visible parent by itself.
        auto* b = new TxPlButton(&panel);
        b->setButtonStyle(s.style);
        b->setFlatFrameType(s.frame);
        b->CaptionA().setCaption(s.a);
        b->CaptionB().setCaption(s.b);
        // Only bsRoundRect is 110 wide, and a second caption raises the height: "F1" with "ヘルプ"
        // gets 90 × 44, "OK" with an empty second caption 90 × 30.
        b->setGeometry(s.x, s.y, s.style == bsRoundRect ? 110 : 90, s.b[0] ? 44 : 30);
        b->setEnabled(s.enabled);
        // Keeps the first row's button, an enabled one, since a disabled button could not take the
        // focus below.
        if (!focused) focused = b;
    }
    auto* even = new TxPlButton(&panel);
    even->setGeometry(210, 60, 200, 30);
    even->CaptionA().setAlignment(taEven);
    even->CaptionA().setCaption("取消実行");
    QPixmap pic(16, 16);
    pic.fill(Qt::darkGreen);
    auto* imaged = new TxPlButton(&panel);
    imaged->setGeometry(10, 105, 120, 34);
    imaged->Image().setPicture(pic);
    imaged->CaptionA().setCaption("  画像付き");
    panel.show();
    panel.activateWindow();
    focused->setFocus();
    save(panel, "rendo-plbuttons.png");

    TxAnimeProgressDialog progress;
    progress.setCaption("連動データの作成中");
    progress.setInfoLabel("連動データの作成中です…");
    // The path leads nowhere on purpose of the test data: the picture must come out without an
    // animation file.
    progress.setAviFile("/nonexistent/progress.avi");
    progress.Show(nullptr);
    // Several rounds, because handling one event may post others that the picture depends on.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(progress.Handle()->grab().save(snapshotPath("rendo-progress.png")));
    progress.Close();
}
