#pragma once
// The record of the lined message box (TMessageBox2) and the call that shows it. Free of widgets:
// ShowMessageBox2 asks through ui::showMessage (source "TMessageBox2", the record reachable through
// currentMessageExchange()), so logic may call it and tests may answer it.
#include "core/messages.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace controls {

struct TMessage2CaptionRec {
    std::string Text;
    int32_t Color = 0;  // $00BBGGRR
    std::string Link;   // an address opened in the web browser when the line is clicked; empty: none
};

inline constexpr int kMessage2LineCount = 10;

struct TMessage2InfoRec {
    int32_t MsgNo = 0;      // 0: the record's texts; otherwise the catalogue entry of that number
    uint8_t Kind = 0;       // 0 warning, 1 error, 2 information, 3 confirmation, other: no icon
    uint16_t Buttons = 0;   // bit i: button i of message2ButtonTable(); 4 OK, 12 OK and Cancel
    std::string Caption;
    std::array<TMessage2CaptionRec, kMessage2LineCount> Lines;
    int32_t AgreeMode = 0;  // 0 none; 1 must be ticked before the first button works; other: not gating
    std::string AgreeCaption;  // blank: no check box
    bool AgreeChecked = false; // initial state; on return, the final state
};

struct Message2Button {
    const char* caption;
    int result;
};
// Bit order: はい 6, いいえ 7, OK 1, ｷｬﾝｾﾙ 2, 中断 3, 再試行 4, 無視 5, すべて 8, すべていいえ 9,
// すべてはい 10, ヘルプ 0.
const std::array<Message2Button, 11>& message2ButtonTable();
// The buttons of a set as the box shows them: the first three set bits in bit order.
std::vector<ui::MsgButton> message2Buttons(uint16_t buttons);

void InitMessage2InfoRec(int kind, TMessage2InfoRec& rec);

// A known message number replaces kind, buttons, caption and lines (and clears the agreement);
// false, and the record unchanged, for any other number.
bool applyMessage2Catalogue(TMessage2InfoRec& rec);

// The number of the last line that has text (0 when none): the box is sized to show it.
int message2ShownLines(const TMessage2InfoRec& rec);
// True when the record asks for the agreement check box.
bool message2HasAgreement(const TMessage2InfoRec& rec);

// What Ctrl+C puts on the clipboard: a line of 27 "-", the caption, the line again, then the ten
// line texts, each followed by CR LF.
std::string message2ClipboardText(const TMessage2InfoRec& rec);

// The common request for a record (catalogue already applied).
ui::MessageRequest message2Request(const TMessage2InfoRec& rec);

// Shows the box over the main form and returns the pressed button's result (2 for Esc or the close
// box); rec.AgreeChecked receives the check box's final state.
int ShowMessageBox2(TMessage2InfoRec& rec);

}  // namespace controls
