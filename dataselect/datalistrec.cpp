/*
 * Small helpers for the rows of the data lists: status captions, path handling, texts cut to
 * column size and the accounting period as text. The path functions build on
 * StripTrailingSeparator, so a trailing slash or backslash on a folder makes no difference to
 * them.
 */
#include "dataselect/datalistrec.h"

#include "core/accrecord.h"
#include "core/datetext.h"
#include "platform/text.h"

#include <array>
#include <cstdio>

namespace {

// Indexed by status number; a new entry also needs the upper limit in GetDataStatusName raised.
constexpr std::array<std::string_view, 11> kStatusNames{
    "－", "－", "使用中", "データロック中", "保存中", "復元中", "コピー中", "貼り付け中", "削除中", "新規作成中", "破損"};

std::string fourDigits(std::int32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d", n);
    return buf;
}

}  // namespace

bool isFreeName(std::string_view enttext) {
    return enttext.empty() || enttext == FreeAreaName || enttext == NewAreaName;
}

std::string GetDataStatusName(int status) {
    if (status < 0 || status > 10) return "状態不明";
    return std::string(kStatusNames[static_cast<std::size_t>(status)]);
}

std::string StripTrailingSeparator(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

std::string LastPathComponent(std::string_view path) {
    std::string p = StripTrailingSeparator(path);
    auto pos = p.find_last_of("/\\");
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string f = StripTrailingSeparator(folder);
    if (f.empty()) return std::string(name);
    // The root keeps its slash when stripped, so adding another would give "//name".
    if (f == "/") return f + std::string(name);
    return f + "/" + std::string(name);
}

std::string LocalPathOf(const TDataListRec& row, const std::string& sysDir) {
    std::string local = StripTrailingSeparator(row.PASNAME);
    if (row.NETDRIVE == 1 && !row.PASNAME.empty()) {
        // With sysDir "/sys", REC 12 and PASNAME "/srv/abc", a parent gives "/sys/0012" and any
        // other row "/sys/0012/abc".
        const std::string slot = JoinPath(sysDir, fourDigits(row.REC));
        local = isParentKind(row.GASSAN) ? slot : JoinPath(slot, LastPathComponent(row.PASNAME));
    }
    return local;
}

std::string ListTableOfPath(std::string_view path) {
    return text::asciiUpper(path).find("/DATA/") != std::string::npos ? "DATALIST" : "DATALIST_EX";
}

std::string CutToSjisColumn(std::string_view value, std::size_t characters) {
    // For 20 characters the limit is 40 bytes first, then 20 characters: 30 ASCII letters pass the
    // first cut and lose 10 in the second.
    return text::leftChars(text::cutToBytes(value, characters * 2), characters);
}

std::string CutToNameColumn(std::string_view value) { return CutToSjisColumn(value, 20); }

std::string PeriodTextOf(const Date& kishu, const Date& kimatu) {
    // day 0 means "no date": it is left blank, never shown as 1899/12/30
    if (kishu.isNull() && kimatu.isNull()) return {};
    const bool era = SystemDef.Reserve4Bit10 == 1;
    if (!kishu.isNull() && !kimatu.isNull()) return FormatPeriodText(kishu, kimatu, era);
    // With one date missing, the other is formatted on both sides and the unwanted half cut off at
    // the separator, which must match the one FormatPeriodText writes.
    std::string both = FormatPeriodText(kishu.isNull() ? kimatu : kishu, kishu.isNull() ? kimatu : kishu, era);
    const std::string sep = " ～ ";
    std::size_t at = both.find(sep);
    return kishu.isNull() ? sep + both.substr(at + sep.size()) : both.substr(0, at) + sep;
}
