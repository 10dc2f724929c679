#pragma once
// Form files: the fixed part of a printed page in the print-data record grammar, plus the
// definition lines that name the places a report's values fill. "&" lines define data fields,
// "$" lines total fields, a line holding "VER" the form version; every "E" line ends a form page
// and its definition set. The engine keeps five sets for the whole run.
#include "print/printdatafile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TDataField {
    std::int32_t Count = 0;  // values of this field drawn on the current page
    std::string Name;        // upper-cased
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::string FontName = "ＭＳ 明朝";
    std::int32_t FontSize = 10;
    std::string Style;  // upper-cased style letters
    std::int32_t Color = 0;
    std::int32_t BackColor = 0;  // 1 (or any value up to 15): no background
    std::int32_t Alignment = 0;  // 0 left, 1 centre, 2 right
    std::int32_t Width = 0;      // in entry 0: the set's line pitch
    std::int32_t Once = 0;
    std::int32_t Center = 0;
};

struct TTotalField {
    std::string Name;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int64_t Total = 0;  // fixed point, four decimals
    bool Repeated = false;
};

inline constexpr int kFieldSets = 5;
inline constexpr int kFieldEntries = 201;  // entries 0 to 200
// Entry 0 of a data-field set is its line pitch; named fields take entries 1 to 199.
inline constexpr int kLastNamedEntry = 199;

using TDataFieldSet = std::array<TDataField, kFieldEntries>;
using TTotalFieldSet = std::array<TTotalField, kFieldEntries>;

extern std::array<TDataFieldSet, kFieldSets> DataFields;
extern std::array<TTotalFieldSet, kFieldSets> TotalFields;
// "E" lines met by the last definition reading (0 to 5).
extern std::int32_t LastFieldSet;
// 0.5 unless the form's version line says otherwise.
extern double FormVersion;

// Every entry of every set back to its empty state.
void ResetFieldSets();
// The drawn-value counters of one set (every entry, 0 to 200) back to 0, as each page starts.
void ResetFieldCounts(int set);

// Reads the field definitions of every form page into the five sets, positions moved by the
// offsets (0.1 mm). A missing file leaves the sets empty. A failure is written to the print
// error log ("ImageOut.HensuuYomikomi:...") and raised again. Answers true when it returns.
bool HensuuYomikomi(const std::string& fileName, int xOffset, int yOffset);
// FormVersion from the first line holding "VER" whose text between the first two double quotes
// is a number above 0.
void ReadFormVersion(const std::string& fileName);
// The entry of the named data field in a set (searched over every named entry, 1 to 199);
// 0 when the name is not defined.
int FindDataField(int set, std::string_view name);

// Opens a print file: false for an empty name (no message), and for a missing file after the
// message "<name> が見つかりません。".
bool OpenPrintFile(PrintTextFile& file, const std::string& fileName);

// The field splitter shared by the readers and the renderer: ReadKind starts a line and answers
// its first field upper-cased; ReadField answers the next field. Both keep their place in the
// one module-wide FieldCursor (an index into the line), so a line is split completely before
// the next one is started.
extern std::size_t FieldCursor;
std::string ReadKind(std::string_view line);
std::string ReadField(std::string_view line, char separator = ';');
