#pragma once
// The print options a report caller hands to the print options dialog and gets back, and where
// they live between runs: per report style in the operator's STYLECOLOR row (the four print
// colours, -1 for the operator's general colour, and the option lines in SSTR).
#include <cstdint>
#include <string>
#include <vector>

class TKalto512;

struct TDefaultPrintRec {
    std::string StyleName;
    std::int32_t ColorMode = 0;  // 0 monochrome, 1 colour
    std::int32_t StartPage = 1;
    bool Both = false;
    std::int32_t FontNo = 0;
    std::int32_t LayoutValue2 = 16;
    std::int32_t TitleSize = 9;
    std::int32_t TextSize = 10;
    std::int32_t LineColor1 = 0;
    std::int32_t LineColor2 = 0;
    std::int32_t NetColor1 = 0;
    std::int32_t NetColor2 = 0;
    std::string OptionText;  // "key=value" lines, CR LF ended
};

// The defaults, colours from the operator's general print colours of SystemDef.
void InitPrintRec(TDefaultPrintRec& rec);

// "020-" + style, upper-cased, cut to 40 CP932 bytes, trimmed.
std::string StyleKeyOf(const std::string& prefix, const std::string& styleName);

// The option lines as a list and back (CR LF ended lines).
std::vector<std::string> OptionLines(const std::string& optionText);
std::string OptionTextOf(const std::vector<std::string>& lines);
// The value of a key ("C010") in the lines; empty when missing.
std::string OptionValue(const std::vector<std::string>& lines, const std::string& key);

// The style's row into the record (colours other than -1, SSTR into OptionText). Reports a
// failure ("TPrintDlgBox.GetStyleColorRec") and leaves the record's defaults.
void GetStyleColorRec(const std::string& styleKey, TDefaultPrintRec& rec);
// Writes the style's row (update or insert); a failure is reported under
// "TPrintDlgBox.PutStyleColorRec" and rolled back.
void PutStyleColorRec(const std::string& styleKey, const TDefaultPrintRec& rec);

// Colour mode 0: user and OCR colours black, the net colours grey. Other modes change nothing.
void SetPrintColorMode(int colorMode, TKalto512& writer);
