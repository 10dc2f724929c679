/*
 * Turns a form file's definition lines into the tables that place report values, and supplies the
 * file opener and field splitter used around them. HensuuYomikomi empties the tables, then walks
 * the lines with ReadKind and ReadField, filling one set per form page until the fifth page end or
 * the end of the file. The tables, LastFieldSet, FormVersion and FieldCursor are globals: a new
 * reading replaces what the previous one left, and two lines cannot be split at the same time.
 * FindDataField then answers the entry for a name.
 */
#include "print/formfile.h"

#include "core/messages.h"
#include "print/errorlog.h"
#include "print/k512def.h"
#include "print/printhelpers.h"
#include "print/printvocab.h"
#include "platform/text.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <filesystem>
#include <vector>

std::array<TDataFieldSet, kFieldSets> DataFields;
std::array<TTotalFieldSet, kFieldSets> TotalFields;
std::int32_t LastFieldSet = 0;
double FormVersion = 0.5;
std::size_t FieldCursor = 0;

void ResetFieldSets() {
    for (auto& set : DataFields) set.fill(TDataField{});
    for (auto& set : TotalFields) set.fill(TTotalField{});
}

void ResetFieldCounts(int set) {
    if (set < 0 || set >= kFieldSets) return;
    for (auto& f : DataFields[static_cast<std::size_t>(set)]) f.Count = 0;
}

std::string ReadKind(std::string_view line) {
    FieldCursor = 0;
    return text::asciiUpper(ReadField(line));
}

std::string ReadField(std::string_view line, char separator) {
    // A cursor at the end answers an empty field, so a short line reads as if its missing fields
    // were blank. For "A;B" the cursor goes 0, 2, 3 and the fields are A, B and then empty.
    if (FieldCursor >= line.size()) return {};
    std::size_t end = line.find(separator, FieldCursor);
    std::string field(line.substr(FieldCursor, end == std::string_view::npos ? std::string_view::npos : end - FieldCursor));
    FieldCursor = end == std::string_view::npos ? line.size() : end + 1;
    return field;
}

namespace {

// A definition's place moved by the reader's offset; a sum beyond 32 bits stays at its limit
// (the renderer refuses such a place).
std::int32_t offsetBy(std::int32_t v, int offset) {
    const std::int64_t sum = static_cast<std::int64_t>(v) + offset;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void readDefinitions(PrintTextFile& file, int xOffset, int yOffset) {
    // Named fields start at 1 because entry 0 holds the line pitch; totals have no such entry and
    // start at 0.
    std::array<int, kFieldSets> nextNamed;
    std::array<int, kFieldSets> nextTotal;
    nextNamed.fill(1);
    nextTotal.fill(0);
    while (!file.eof()) {
        std::string line = file.readLine();
        // The added ending closes an unfinished last field and appends a 0. An empty line becomes
        // ";0;", whose kind is empty, and is passed over.
        if (line.empty() || line.back() != ';') line += ";0;";
        std::string kind = ReadKind(line);
        auto set = static_cast<std::size_t>(LastFieldSet);
        if (kind == "E") {
            // The fifth "E" leaves LastFieldSet at 5, one past the last set, so the loop must end
            // before it serves as an index again.
            if (++LastFieldSet > 4) break;
        } else if (kind == "&") {
            if (nextNamed[set] >= kLastNamedEntry + 1) continue;
            // ReadField moves the shared cursor, so the order of these reads is the order of the
            // fields in the line; moving one shifts those after it.
            std::int32_t x = FieldInt(ReadField(line));
            std::int32_t y = FieldInt(ReadField(line));
            std::string name = text::asciiUpper(ReadField(line));
            // A pitch line takes entry 0 without using up a number, and a later one overwrites it.
            // A repeated ordinary name gets a further entry, but FindDataField stops at the
            // lowest.
            int entry = (name == "0" || name == "行間") ? 0 : nextNamed[set]++;
            TDataField& f = DataFields[set][static_cast<std::size_t>(entry)];
            f.Count = 0;
            f.Name = name;
            f.X = offsetBy(x, xOffset);
            f.Y = offsetBy(y, yOffset);
            f.FontName = ReadField(line);
            f.FontSize = FieldInt(ReadField(line));
            f.Style = text::asciiUpper(ReadField(line));
            f.Color = ResolveColor(ReadField(line), K512Def);
            f.BackColor = ResolveBackColor(ReadField(line), K512Def);
            f.Alignment = ParseAlignment(ReadField(line));
            f.Width = FieldInt(ReadField(line));
            f.Once = FieldInt(ReadField(line));
            f.Center = FieldInt(ReadField(line));
            if (f.FontSize == 0) f.FontSize = 12;
        } else if (kind == "$") {
            // Totals fill entries 0 to 199; entry 200 stays empty.
            if (nextTotal[set] >= kFieldEntries - 1) continue;
            std::int32_t x = FieldInt(ReadField(line));
            std::int32_t y = FieldInt(ReadField(line));
            std::string name = text::asciiUpper(ReadField(line));
            if (name.empty()) continue;
            bool repeated = false;
            for (int i = 0; i < nextTotal[set]; ++i) {
                TTotalField& t = TotalFields[set][static_cast<std::size_t>(i)];
                if (t.Name == name) {
                    // The first definition keeps its place; a later line of the same name just
                    // marks it.
                    t.Repeated = true;
                    repeated = true;
                    break;
                }
            }
            if (repeated) continue;
            TTotalField& t = TotalFields[set][static_cast<std::size_t>(nextTotal[set]++)];
            t.Name = name;
            t.X = offsetBy(x, xOffset);
            t.Y = offsetBy(y, yOffset);
            t.Total = 0;
            t.Repeated = false;
        }
    }
}

}  // namespace

bool HensuuYomikomi(const std::string& fileName, int xOffset, int yOffset) {
    try {
        // Emptied before the file is looked for, so that a missing form does not leave the
        // previous form's fields in place.
        ResetFieldSets();
        LastFieldSet = 0;
        std::error_code ec;
        if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return true;
        PrintTextFile file;
        if (!file.open(fileName))
            throw std::runtime_error("<" + fileName + "> を読み込めません。" +
                                     (file.tooLarge() ? "(" + std::to_string(kMaxPrintFileBytes) + " バイトを超えています)" : ""));
        readDefinitions(file, xOffset, yOffset);
        return true;
    } catch (const std::exception& e) {
        WriteErrorLog("ImageOut.HensuuYomikomi", e.what());
        throw;
    }
}

void ReadFormVersion(const std::string& fileName) {
    FormVersion = 0.5;
    PrintTextFile file;
    if (!OpenPrintFile(file, fileName)) return;
    while (!file.eof()) {
        std::string line = file.readLine();
        if (line.find("VER") == std::string::npos) continue;
        std::vector<std::string> fields;
        SplitLine(line, "\"", fields);
        double v = fields.size() > 1 ? SafeStrToFloat(text::trim(fields[1])) : 0.0;
        // A "VER" line without a number above 0 does not end the search; a later one may still set
        // the version.
        if (v > 0) {
            FormVersion = v;
            break;
        }
    }
}

int FindDataField(int set, std::string_view name) {
    if (set < 0 || set >= kFieldSets) return 0;
    std::string up = text::asciiUpper(name);
    if (up.empty()) return 0;  // unused entries have no name either
    const TDataFieldSet& s = DataFields[static_cast<std::size_t>(set)];
    for (int i = 1; i <= kLastNamedEntry; ++i)
        if (s[static_cast<std::size_t>(i)].Name == up) return i;
    return 0;
}

bool OpenPrintFile(PrintTextFile& file, const std::string& fileName) {
    if (fileName.empty()) return false;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(fileName, ec);
    if (!ec && std::filesystem::is_regular_file(full, ec) && file.open(full)) return true;
    // a file too large to be one of ours is an engine error, logged; it exists, so it is not
    // reported as missing
    if (file.tooLarge()) {
        WriteErrorLog(fileName, "ファイルが " + std::to_string(kMaxPrintFileBytes) + " バイトを超えるため読み込みません。");
        return false;
    }
    ui::showError("<" + fileName + "> が見つかりません。");
    return false;
}
