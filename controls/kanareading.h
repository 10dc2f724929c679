#pragma once
// The Japanese reading (kana) of what an operator types into an edit. Windows hands the input
// method's reading of each conversion to the edit; no portable input-method interface does. We
// keep instead what the pre-edit text showed before the conversion: the last pre-edit of a
// composition that held no kanji is the reading of what it committed. A platform that shows no
// pre-edit to the application gives only the committed text, which then stands as its own
// reading. Characters typed without a composition are kept as typed.
//
// Texts are UTF-8.
#include <string>
#include <string_view>

namespace controls {

// The locale's kana and width mappings (LCMapText with LCMAP_KATAKANA and LCMAP_HALFWIDTH),
// without the 255-byte limit of that routine: hiragana become katakana; full-width katakana
// become half-width (ガ -> ｶﾞ), full-width ASCII and the ideographic space become ASCII.
std::string toKatakana(std::string_view utf8);
std::string toHalfWidth(std::string_view utf8);

// True when the text holds no ideograph (kanji, 々, 〆, 〇): a text that can be a reading.
bool isReadingText(std::string_view utf8);

// Collects the reading of one edit while it has the focus.
class ReadingCapture {
public:
    void clear();
    const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }

    // A character typed with no composition running: kept as typed.
    void typed(std::string_view ch);
    // The pre-edit text now shown (empty: the composition ended or was abandoned).
    void preedit(std::string_view text);
    // A composition committed `committed`; `preeditAfter` is the pre-edit still shown after it
    // (a part of the sentence not converted yet). Appends the reading piece and returns it.
    std::string commit(std::string_view committed, std::string_view preeditAfter);

private:
    std::string m_text;
    std::string m_lastReading;  // the last pre-edit of the running composition without kanji
};

}  // namespace controls
