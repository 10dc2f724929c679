#pragma once
// TGamenKeyValue: one text of settings per operator and dialog (the choices of its last use,
// packed by the dialog into one line), kept in STYLECOLOR of the system database under the style
// name "020-" + the form name in upper case (cut to 40 bytes). The base dialog form owns one.
#include <cstdint>
#include <string>

class TGamenKeyValue {
public:
    // OpKey is SystemDef.OpKey at creation. Works in DM->IBTransactionDEF.
    TGamenKeyValue();

    std::int32_t OpKey = 0;
    std::string Prefix = "020-";
    std::string StyleName;
    std::string Value;  // the last value saved

    // The saved value of the form; value stays as passed when there is none (or OpKey is 0, or
    // the form name is empty). Failures are reported only in a transaction of its own.
    void FukugenValue(const std::string& formName, std::string& value);
    // Saves the value (trimmed, cut to 1024 bytes).
    void HozonValue(const std::string& formName, const std::string& value);
    void ClearValue() { Value.clear(); }
    void SetStyleName(const std::string& formName);
};
