/*
 * Prepares and shows the lined message box. ShowMessageBox2 works on a copy of the caller's
 * record, lets the catalogue overwrite it when the number is known, publishes the copy through a
 * MessageExchangeScope and hands a plain request to ui::showMessage. The request carries only
 * text, icon kind, buttons and a default answer; line colours, links and the agreement check box
 * are left to the published record. Of the copy, only the agreement's final state goes back to the
 * caller.
 */
#include "core/TMessage2InfoRec.h"

#include "core/messageexchange.h"
#include "platform/text.h"

#include <initializer_list>

namespace controls {
namespace {

constexpr int32_t kBlack = 0x000000, kRed = 0x0000FF;  // $00BBGGRR
// Bit sets over kButtons: 4 is bit 2 (OK), 12 is bits 2 and 3 (OK and Cancel).
constexpr uint16_t kOk = 4;
constexpr uint16_t kOkCancel = 12;

struct CatalogueLine {
    const char* text;
    bool red;
};

// lines may hold at most kMessage2LineCount items, because applyMessage2Catalogue copies them into
// the fixed array without a bounds check; the longest entry here has four.
struct CatalogueEntry {
    int32_t number;
    uint8_t kind;
    uint16_t buttons;
    const char* caption;
    std::initializer_list<CatalogueLine> lines;
};

// Information: the information icon with OK; confirmation: the question icon with OK and Cancel.
const CatalogueEntry kCatalogue[] = {
    {0x1010, 3, kOkCancel, "確認",
     {{"このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています。", false},
      {"データを使用するにはプログラムのバージョンアップが必要となります。", false},
      {"続行してもよろしいですか？", false},
      {"（ウィルス対策ソフトをご利用中の場合は、該当ソフトを終了してください。）", false}}},
    {0x1011, 2, kOk, "情報",
     {{"このデータは「データの更新」処理を行うことが禁止されています。", false},
      {"データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", false},
      {"[データの更新: 禁止する]項目のチェックを外してください。", false},
      {"または、過去バージョンのプログラムを起動し選択してください。", false}}},
    {0x1012, 2, kOk, "情報",
     {{"このデータは「仕訳の入力」が禁止されています。", false},
      {"仕訳を入力するには、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", false},
      {"[仕訳の入力: 禁止する]項目のチェックを外してください。", false}}},
    {0x1020, 2, kOk, "情報",
     {{"このデータは現金出納帳システムと通信しています。マスター情報の変更は、事前に現金出納帳システムから", false},
      {"送られた最新のデータを受信し、現金出納帳システム側の処理をストップさせてから行ってください。", false},
      {"マスター情報の変更後には必ず「現金出納帳マスター送信」を実行してください。", false}}},
    {0x1030, 3, kOk, "エラー",
     {{"データ使用後検証の結果、このデータは破損している恐れがあります。", false},
      {"データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。", false},
      {"ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。", false}}},
    {0x2014, 2, kOk, "情報",
     {{"過年度明細の取り込みが行われていません。", false},
      {"このデータに対して過年度明細を取り込むには以下の方法があります。", false},
      {"１）「過年度残高登録」の[仕訳取込]より過年度明細を取り込みます。", false},
      {"２）「繰越残高調整」で過年度明細を繰り越します。（前期のみ）", false}}},
    {0x10001010, 2, kOk, "情報",
     {{"この仕訳は他システムから作成された自動仕訳のため、訂正・削除を行うことはできません。", false}}},
    {0x10001011, 2, kOk, "情報",
     {{"この仕訳は他処理から作成された自動仕訳のため、自科目訂正を行うことはできません。", false}}},
    {0x10002010, 3, kOkCancel, "確認",
     {{"会計データと連動する項目を「上書き入力」に切り替えます。", false}, {"よろしいですか？", false}}},
    {0x10002011, 3, kOkCancel, "確認",
     {{"会計データと連動する項目を「自動取得」に切り替えます。", false},
      {"よろしいですか？", false},
      {"注意）上書き入力した項目は、会計データの集計値により書き換えられます。", true}}},
    {0x10003010, 3, kOkCancel, "内訳書の削除",
     {{"選択行の内訳を削除します、よろしいですか？", false},
      {"注意）削除を行うと、内訳に記述してある名称などの情報は科目情報を取り込んでも記述されません。", true},
      {"一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを", true},
      {"入れてください。", true}}},
    {0x10003011, 3, kOkCancel, "内訳書の削除",
     {{"選択行の内訳を削除します、よろしいですか？", false},
      {"注意）削除を行うと、内訳に記述してある金融機関名などの情報は科目情報を取り込んでも記述されません。", true},
      {"一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを", true},
      {"入れてください。", true}}},
    {0x10003012, 3, kOkCancel, "内訳書の削除",
     {{"選択行の内訳を削除します、よろしいですか？", false},
      {"注意）削除を行うと、内訳に記述してある借入先などの情報は科目情報を取り込んでも記述されません。", true},
      {"一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを", true},
      {"入れてください。", true}}},
    {0x10004010, 2, kOk, "情報",
     {{"「基本設定」の「消費税＞一括税抜処理区分」に[処理する]が選択されているため、消費税処理区分を[税込]へは変更出来ません。",
       false}}},
};

// The position in the table is the bit number, so moving or inserting an entry changes the meaning
// of every Buttons value, kOk and kOkCancel included.
const std::array<Message2Button, 11> kButtons = {{
    {"はい(&Y)", ui::mrYes},
    {"いいえ(&N)", ui::mrNo},
    {"OK(&O)", ui::mrOk},
    {"ｷｬﾝｾﾙ(&C)", ui::mrCancel},
    {"中断(&A)", ui::mrAbort},
    {"再試行(&R)", ui::mrRetry},
    {"無視(&I)", ui::mrIgnore},
    {"すべて(&A)", ui::mrAll},
    {"すべていいえ", ui::mrNoToAll},
    {"すべてはい", ui::mrYesToAll},
    {"ヘルプ(&H)", ui::mrNone},
}};

}  // namespace

const std::array<Message2Button, 11>& message2ButtonTable() { return kButtons; }

std::vector<ui::MsgButton> message2Buttons(uint16_t buttons) {
    std::vector<ui::MsgButton> shown;
    // Stops at three buttons: 0x000F names four, and ｷｬﾝｾﾙ (bit 3) is dropped. Bits above 10 have
    // no button and are ignored.
    for (std::size_t bit = 0; bit < kButtons.size() && shown.size() < 3; ++bit)
        if (buttons & (1u << bit)) shown.push_back({kButtons[bit].caption, kButtons[bit].result});
    return shown;
}

// Leaves a blank record of the given kind. MsgNo becomes 0, so the catalogue will not replace the
// texts a caller fills in afterwards. A kind outside 0 to 3 becomes 4, with an empty caption and
// an OK button.
void InitMessage2InfoRec(int kind, TMessage2InfoRec& rec) {
    static const char* const captions[] = {"警告", "エラー", "情報", "確認"};
    rec.MsgNo = 0;
    if (kind >= 0 && kind <= 3) {
        rec.Kind = static_cast<uint8_t>(kind);
        rec.Buttons = kind == 3 ? kOkCancel : kOk;
        rec.Caption = captions[kind];
    } else {
        rec.Kind = 4;
        rec.Buttons = kOk;
        rec.Caption.clear();
    }
    rec.Lines = {};
    rec.AgreeMode = 0;
    rec.AgreeCaption.clear();
    rec.AgreeChecked = false;
}

bool applyMessage2Catalogue(TMessage2InfoRec& rec) {
    if (rec.MsgNo == 0) return false;
    for (const CatalogueEntry& e : kCatalogue) {
        if (e.number != rec.MsgNo) continue;
        // Empties the lines beyond the entry's own as well; the 2 is only a placeholder,
        // overwritten just below. MsgNo turns 0 here, so applying the catalogue a second time
        // returns false and changes nothing.
        InitMessage2InfoRec(2, rec);
        rec.Kind = e.kind;
        rec.Buttons = e.buttons;
        rec.Caption = e.caption;
        std::size_t i = 0;
        for (const CatalogueLine& line : e.lines) {
            rec.Lines[i].Text = line.text;
            rec.Lines[i].Color = line.red ? kRed : kBlack;
            ++i;
        }
        return true;
    }
    return false;
}

// Empty lines between texts count: with text in the first and third line only, the result is 3.
int message2ShownLines(const TMessage2InfoRec& rec) {
    int last = 0;
    for (int i = 0; i < kMessage2LineCount; ++i)
        if (!rec.Lines[i].Text.empty()) last = i + 1;
    return last;
}

bool message2HasAgreement(const TMessage2InfoRec& rec) {
    // A caption of blanks counts as missing, so mode 1 without a real caption does not gate the
    // answer in message2Request either.
    return rec.AgreeMode != 0 && !text::trim(rec.AgreeCaption).empty();
}

std::string message2ClipboardText(const TMessage2InfoRec& rec) {
    const std::string rule(27, '-');
    std::string s = rule + "\r\n" + rec.Caption + "\r\n" + rule + "\r\n";
    // Trailing empty lines are kept here, unlike in message2Request, which stops at the last line
    // with text.
    for (const TMessage2CaptionRec& line : rec.Lines) s += line.Text + "\r\n";
    return s;
}

ui::MessageRequest message2Request(const TMessage2InfoRec& rec) {
    ui::MessageRequest r;
    switch (rec.Kind) {
    case 0: r.kind = ui::MsgKind::Warning; break;
    case 1: r.kind = ui::MsgKind::Error; break;
    case 2: r.kind = ui::MsgKind::Information; break;
    case 3: r.kind = ui::MsgKind::Confirmation; break;
    default: r.kind = ui::MsgKind::None; break;
    }
    const int shown = message2ShownLines(rec);
    for (int i = 0; i < shown; ++i) {
        // A bare CR separates the lines and none follows the last; an empty line in between shows
        // as two CRs in a row.
        if (i > 0) r.text += '\r';
        r.text += rec.Lines[i].Text;
    }
    r.caption = rec.Caption;
    r.buttons = ui::MsgButtons::Custom;
    r.customButtons = message2Buttons(rec.Buttons);
    // The answer without a user: the focused button, or "closed" (2) where no button can be taken.
    const bool gated = rec.AgreeMode == 1 && message2HasAgreement(rec) && !rec.AgreeChecked;
    // The empty list must be tested before front() is used. With kOkCancel and no gate the answer
    // is mrOk, since bit 2 comes before bit 3.
    if (r.customButtons.empty() || gated) r.defaultResult = ui::mrCancel;
    else r.defaultResult = r.customButtons.front().result;
    r.source = "TMessageBox2";
    return r;
}

int ShowMessageBox2(TMessage2InfoRec& rec) {
    // Catalogue texts go into the copy, so the caller's record keeps its MsgNo and can be shown
    // again.
    TMessage2InfoRec shown = rec;
    applyMessage2Catalogue(shown);
    int result;
    {
        // The scope must live until showMessage returns, as the record is reachable only while it
        // is published.
        MessageExchangeScope scope({.message2 = &shown});
        result = ui::showMessage(message2Request(shown));
    }
    // A known message number has cleared the tick in the copy, so a state the caller set
    // beforehand does not survive such a message.
    rec.AgreeChecked = shown.AgreeChecked;
    return result;
}

}  // namespace controls
