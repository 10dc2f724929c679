/*
 * Turns the text of print-file lines into fields and numbers, looks up special folders, and
 * answers the chart hooks with fixed results. GetLineField builds on SplitLine and splits the line
 * anew at each call.
 */
#include "print/printhelpers.h"

#include "core/messages.h"
#include "core/sysfolders.h"
#include "platform/text.h"

#include <charconv>

std::string GetSpecialFolder(int folderId) {
    switch (folderId) {
    case CSIDL_PERSONAL: return GetDocumentsFolder();
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return GetSpecialFolderByName("desktop");
    case CSIDL_APPDATA: return GetAppDataFolder(false);
    case CSIDL_COMMON_APPDATA: return GetAppDataFolder(true);
    default: break;
    }
    ui::showError("特殊フォルダ (" + std::to_string(folderId) + ") を取得できません。");
    return {};
}

double SafeStrToFloat(std::string_view textIn) {
    std::string t = text::trim(textIn);
    std::string_view s = t;
    // from_chars takes no leading plus, so one is removed: "+5" gives 5, while "++5" gives 0.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return 0;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be used up, so "12mm" gives 0 and not 12.
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return v;
}

int SplitLine(std::string_view line, std::string_view delimiter, std::vector<std::string>& fields) {
    if (std::size_t c = line.find("//"); c != std::string_view::npos) line = line.substr(0, c);
    if (line.empty()) return 0;
    // Collected apart from fields, so line may view a string inside fields until the pieces are
    // copied.
    std::vector<std::string> out;
    if (!delimiter.empty()) {
        for (std::size_t p = line.find(delimiter); p != std::string_view::npos; p = line.find(delimiter)) {
            out.emplace_back(line.substr(0, p));
            line.remove_prefix(p + delimiter.size());
        }
    }
    // The rest after the last delimiter is a field too, even if empty: "A,B," split at "," gives
    // three fields and the answer 2.
    out.emplace_back(line);
    fields = std::move(out);
    return static_cast<int>(fields.size()) - 1;
}

std::string GetLineField(std::string_view line, std::string_view delimiter, int n) {
    std::vector<std::string> fields;
    int count = SplitLine(line, delimiter, fields);
    // An empty line also answers 0, as a line with one field does; the size check tells them apart
    // for n = 0.
    if (count < n || n < 0 || static_cast<std::size_t>(n) >= fields.size()) return {};
    return text::trim(fields[static_cast<std::size_t>(n)]);
}

void PaintChart(QPainter*, const QRect&, int) {}

bool SaveChartPicture(const std::string&) { return false; }

bool ChartFileOk(const std::string&) { return true; }
