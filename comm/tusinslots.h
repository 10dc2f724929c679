#pragma once
// What the communication screen's slot grid shows for a processing type: the columns (header,
// width at 96 dots per inch, alignment), the rows filled from the slot table of the last
// server-information reply, the caption, the hint, the colours and the focused cell. The screen
// only paints what this computes.
#include "comm/relayreply.h"

#include <cstdint>
#include <string>
#include <vector>

struct TSlotColumn {
    std::string Header;
    int Width = 0;       // 0: hidden
    bool Left = false;   // left-aligned; else centred
};

struct TSlotListLayout {
    bool Applies = false;  // false: the type has no slot list (the grid is left as it is)
    std::string Caption;   // empty: unchanged
    bool ClearLabel = false;
    std::string Hint;
    std::string HelpPage;
    bool F12Visible = true;
    bool Cloud = false;
    std::vector<TSlotColumn> Columns;             // eight
    std::vector<std::vector<std::string>> Rows;   // eight cells each
    // Colours as $00BBGGRR; -1 leaves the grid's own.
    std::int32_t BackColor = -1, OddRowBackColor = -1, FocusBorderColor = -1;
    int FocusRow = 0, FocusColumn = 0;
    std::string CurrentAreaName;  // the trimmed data name of the data set's own area
};

// The creation columns (the relay layout before a type is known).
std::vector<TSlotColumn> InitialSlotColumns();

// The layout of type for the slot table; cloudLine: the open data set's area (0 none).
// activeColor and clientColor2 are the operator's display colours.
TSlotListLayout SlotListLayout(int type, const comm::TRelayServerInfo& info, int cloudLine, std::int32_t activeColor,
                               std::int32_t clientColor2);

// The label of a slot's four-digit version ("" for a blank one).
std::string SlotVersionLabel(const std::string& dataVersion);

// The function-key captions ESC, F1 .. F8, F12 for a type.
std::vector<std::string> FKeyCaptions(int type);
