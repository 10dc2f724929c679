#pragma once
// The record of the detail message box (TMessageBox) and the call that shows it.
#include <cstdint>
#include <string>
#include <vector>

namespace controls {

// Form positions of the class library, as callers pass them.
enum TPosition : uint8_t {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter,
};

struct TMessageInfoRec {
    int32_t Kind = 0;   // 0 OK and Cancel; 1 one OK; 2 OK gated by the agreement; 3 agreement not gating
    uint8_t Position = poOwnerFormCenter;
    std::string Caption;
    std::string MainText;
    int32_t MainColor = 0x0000FF;  // $00BBGGRR
    std::vector<std::string> Details;  // copied into the box; the caller keeps its lines
    std::string AgreeCaption;
};

void InitMessageInfoRec(TMessageInfoRec& rec);

// Shows a TMessageBox over the main form and returns its result (1 OK, 2 Cancel, Esc or close box).
int ShowMessageBox(const TMessageInfoRec& rec);

}  // namespace controls
