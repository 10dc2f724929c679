#pragma once
// TMojiBunkatu: splits one line of delimited text (comma-separated values, a dotted version
// number, a path at "\", a tab-separated row) into items, with the double quote as quote
// character. The rules are the same for every delimiter:
//   - blanks and control characters (codes 1 to 32) before the first item are skipped;
//   - an item that begins with '"' runs to the next '"' that is not doubled; "" inside stands
//     for one '"', and delimiters and blanks inside belong to the item; text right after the
//     closing quote begins a new item; without a closing quote the item runs to the end;
//   - any other item runs up to the next delimiter or the next character with a code from 1 to
//     32, so a blank also ends an item and starts a new one unless a delimiter follows;
//   - after an item, blanks are skipped and a following delimiter is consumed with the blanks
//     after it; a delimiter that is the text's last character adds one more, empty item; two
//     delimiters in a row give an empty item between them;
//   - a text without any item gives one empty item, so Count is at least 1 after a split.
// Texts are UTF-8, whose multi-byte characters never contain an ASCII byte: a character such
// as "表" (whose second Shift_JIS byte is "\") can never be taken for a delimiter or a quote.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TMojiArray = std::vector<std::string>;

class TMojiBunkatu {
public:
    TMojiBunkatu() { Clear(); }

    // An ASCII character; ',' after creation.
    char Delimiter = ',';
    // The items of the last split, and their number.
    TMojiArray Items;
    std::int32_t Count = 0;

    void Execute(std::string_view text);
    // Item index (from 0); empty when index is below 0 or not below Count.
    std::string GetItem(int index) const;
    void Clear();
};
