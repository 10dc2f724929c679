/*
 * Computes a grid description in steps that build on each other: the initial columns, the relay or
 * cloud columns laid over them, the texts and colours of the type, and last the rows. Types 1, 2
 * and 8 take the relay path, which returns early; 25 and 26 take the cloud path; other types come
 * back with Applies false. Both paths draw on relayCells, so a change to its order affects both.
 */
#include "comm/tusinslots.h"

#include "comm/tusinchecks.h"
#include "core/textroutines.h"

#include <cctype>

namespace {

// Stops at the first character that is not a digit: "1A" gives 1, and "A1" or an empty string
// gives 0. The cast is needed because isdigit is undefined for negative char values.
int twoDigits(const std::string& s) {
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A fiscal period is days: the relay host's "yyyy/mm/dd hh:nn" shows as its date.
std::string periodDate(const std::string& display) {
    // The length is tested first, which keeps the indexes in range. "2024/04/01 00:00" becomes
    // "2024/04/01"; a text of another shape passes unchanged.
    const bool withTime = display.size() == 16 && display[4] == '/' && display[10] == ' ' && display[13] == ':';
    return withTime ? display.substr(0, 10) : display;
}

// The order is fixed: name, year, period, sent, received, version. The relay path copies the cells
// straight into columns 1 to 6, the cloud path picks cells by index.
std::vector<std::string> relayCells(const comm::TRelaySlotInfo& s) {
    return {s.DataName, s.Nendo + "期", periodDate(s.KishuDisp) + " ～ " + periodDate(s.KimatuDisp), s.SendDisp,
            s.RecvDisp, SlotVersionLabel(s.DataVersion)};
}

}  // namespace

std::string SlotVersionLabel(const std::string& dataVersion) {
    if (TrimZenSpace(dataVersion).empty()) return {};
    const std::string major = dataVersion.substr(0, 2);
    // Major is the first two characters and minor the last two, so "0512" gives 5 and 12. With
    // fewer than four characters they overlap: "512" gives 51 and 12.
    const std::string minor = dataVersion.size() >= 2 ? dataVersion.substr(dataVersion.size() - 2) : dataVersion;
    return GetVersionLabel(twoDigits(major), twoDigits(minor));
}

std::vector<TSlotColumn> InitialSlotColumns() {
    return {{"No.", 40, false},      {"データ名", 300, true}, {"会計年度", 80, false}, {"会計期間", 180, false},
            {"送信日時", 134, false}, {"受信日時", 134, false}, {"", 85, false},       {"バージョン", 0, false}};
}

TSlotListLayout SlotListLayout(int type, const comm::TRelayServerInfo& info, int cloudLine, std::int32_t activeColor,
                               std::int32_t clientColor2) {
    TSlotListLayout l;
    const bool relay = type == 1 || type == 2 || type == 8;
    const bool cloud = type == 25 || type == 26;
    if (!relay && !cloud) return l;
    l.Applies = true;
    l.Cloud = cloud;
    l.Columns = InitialSlotColumns();
    // The loops below index info.Slots by row, so it must hold at least this many entries.
    const int rowCount = type == 8 ? 3 : 10;
    l.Rows.assign(rowCount, std::vector<std::string>(8));
    if (relay) {
        const char* headers[] = {"データ名", "会計年度", "会計期間", "送信日時", "受信日時", "バージョン"};
        const int widths[] = {300, 80, 180, 134, 134, 85};
        for (int c = 1; c <= 6; ++c) l.Columns[c] = {headers[c - 1], widths[c - 1], c == 1};
        // Relay cells end at column 6, so the eighth column stays hidden.
        l.Columns[7].Width = 0;
    } else {
        l.ClearLabel = true;
        const char* headers[] = {"状況", "データ名", "年度", "会計期間", "使用開始日時", "最終更新日時", "バージョン"};
        const int widths[] = {75, 266, 53, 175, 128, 128, 85};
        for (int c = 1; c <= 7; ++c) l.Columns[c] = {headers[c - 1], widths[c - 1], c == 2};
    }
    // Has to follow the relay columns, which it overrides. Column 0 grows from 40 to 55 and column
    // 1 shrinks from 300 to 285, so the total width stays the same.
    if (type == 8) {
        l.Columns[0] = {"処理", 55, false};
        l.Columns[1].Width = 285;
        l.Rows[0][0] = "受信";
        l.Rows[1][0] = "送信";
        l.Rows[2][0] = "全送信";
    } else {
        for (int r = 0; r < rowCount; ++r) l.Rows[r][0] = std::to_string(r + 1);
    }

    switch (type) {
    case 1:
        l.Caption = "データ送信";
        l.FocusBorderColor = activeColor;
        l.OddRowBackColor = clientColor2;
        l.Hint = "［F12］を押すと現在利用中のデータが中継先サーバーの選択したフォルダに送信されます。\r\n\r\n"
                 "［F5］を押すと中継先サーバーのデータが削除されます。";
        break;
    case 2:
        l.Caption = "データ受信";
        l.BackColor = 0xFFFFFF;
        // Blue comes first in these values: 0xFFD9BB is blue FF, green D9, red BB, a light blue,
        // and 0x804000 is a dark blue.
        l.OddRowBackColor = 0xFFD9BB;
        l.FocusBorderColor = 0x804000;
        l.Hint = "［F12］を押すと選択したデータを受信して、現在利用中のデータに上書きします。\r\n\r\n"
                 "［F5］を押すと中継先サーバーのデータが削除されます。";
        break;
    case 8:
        l.Caption = "サーバー確認";
        l.F12Visible = false;
        l.Hint = "１行目は現金出納帳から送信されたデータです。　　　２行目はゼルマー財務が送信したデータです。\r\n"
                 "３行目はゼルマー財務が送信したマスターデータです。\r\n\r\n［F5］を押すと中継先サーバーのデータが削除されます。";
        break;
    case 25:
        l.Caption = "クラウドシェア領域を選択";
        l.Hint = "どの行でクラウドシェアするかを選んで［F12：選択］を押します。\r\n"
                 "これからクラウドシェアを始める場合は空白行を、クラウドシェアがスタートしている場合は該当行を選択します。\r\n"
                 "［F4：解除］は誰も使用してない筈なのに「使用中」のままになってしまった場合に使用します。\r\n"
                 "［F5：削除］は既にクラウドシェアを止めたデータがリストに残っている場合に使用します。";
        break;
    // Type 26 lands here: it gets the cloud columns and rows but no caption or hint of its own.
    default:
        break;
    }

    if (relay) {
        for (int r = 0; r < rowCount; ++r) {
            const comm::TRelaySlotInfo& s = info.Slots[r];
            // A blank data name marks an empty slot; its row keeps only the label in column 0.
            if (TrimZenSpace(s.DataName).empty()) continue;
            const auto cells = relayCells(s);
            for (int c = 0; c < 6; ++c) l.Rows[r][c + 1] = cells[c];
        }
        return l;
    }

    l.HelpPage = "cloudshare_sel.html";
    // cloudLine counts from 1: 3 reads Slots[2] and later focuses row 2. The range test keeps 0
    // (no area) from indexing before the first slot.
    if (cloudLine >= 1 && cloudLine <= 10) l.CurrentAreaName = TrimZenSpace(info.Slots[cloudLine - 1].DataName);
    for (int r = 0; r < 10; ++r) {
        const comm::TRelaySlotInfo& s = info.Slots[r];
        if (TrimZenSpace(s.DataName).empty()) continue;
        auto& row = l.Rows[r];
        if (s.UseStatus != "1" && s.UseStatus != "2") continue;  // the row stays blank
        const auto cells = relayCells(s);
        row[1] = s.UseStatus == "1" ? "未使用" : "使用中";
        row[2] = cells[0];
        row[3] = cells[1];
        row[4] = cells[2];
        // Only one of the two time columns is filled. Status "1" shows SendDisp as the last
        // update, status "2" shows RecvDisp as the start of use, and the other column gets "-".
        row[5] = s.UseStatus == "1" ? "-" : s.RecvDisp;
        row[6] = s.UseStatus == "1" ? s.SendDisp : "-";
        row[7] = cells[5];
    }
    l.FocusRow = cloudLine >= 1 && cloudLine <= 10 ? cloudLine - 1 : 0;
    l.FocusColumn = 1;
    return l;
}

std::vector<std::string> FKeyCaptions(int type) {
    // The split is a plain threshold, not the type lists of SlotListLayout, so type 20 gets the
    // first set. F9 to F11 have no entry, which puts F12 at index 9.
    if (type < 25)
        return {"ESC:ｷｬﾝｾﾙ", "F1:ヘルプ", "F2:", "F3:", "F4:", "F5:ﾃﾞｰﾀ削除", "F6:", "F7:", "F8:", "F12:実  行"};
    return {"ESC:ｷｬﾝｾﾙ", "F1:ヘルプ", "F2:", "F3:", "F4: 解除", "F5: 削除", "F6:", "F7:", "F8:", "F12: 選択"};
}
