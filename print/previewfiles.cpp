#include "print/previewfiles.h"

#include "platform/atomicfile.h"
#include "platform/text.h"
#include "print/k512def.h"
#include "print/printdatafile.h"
#include "print/printhelpers.h"
#include "print/printvocab.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

std::string join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += text::toCp932(l) + "\r\n";
    platform::writeFileAtomically(path, bytes);
}

void copyOver(const std::string& from, const std::string& to, std::vector<std::string>& errors) {
    std::error_code ec;
    fs::copy_file(fs::path(from), fs::path(to), fs::copy_options::overwrite_existing, ec);
    if (ec) errors.push_back(from + " -> " + to + ":" + ec.message());
}

}  // namespace

SavePreviewResult SavePreviewFiles(const std::string& dataFile, const std::string& formFile,
                                   const std::string& folder, const std::string& name) {
    SavePreviewResult res;
    std::vector<std::string> lines = ReadPrintFileLines(dataFile);
    const bool withForm = !text::trim(formFile).empty();
    const std::string base = join(folder, name);
    for (auto& l : lines)
        if (startsWith(l, "*FORMFILE=")) {
            l = withForm ? "*FORMFILE=" + base + ".kxF" : "*FORMFILE=";
            break;
        }
    int k = 0;
    for (auto& l : lines) {
        if (!startsWith(l, "FORM;")) continue;
        ++k;
        std::string to = base + "_FORMAT-" + std::to_string(k) + ".kxF";
        copyOver(GetLineField(l, ";", 1), to, res.copyErrors);
        l = "FORM;" + to + ";" + GetLineField(l, ";", 2) + ";" + std::to_string(FieldInt(GetLineField(l, ";", 3))) + ";" +
            std::to_string(FieldInt(GetLineField(l, ";", 4))) + ";";
    }
    auto imageLine = [](int a, int b, int c, int d, const std::string& path) {
        return "IMAGE;" + std::to_string(a) + ";" + std::to_string(b) + ";" + std::to_string(c) + ";" + std::to_string(d) +
               ";" + path + ";0;";
    };
    for (auto& l : lines) {
        if (!startsWith(l, "IMAGE;")) continue;
        std::string from = GetLineField(l, ";", 5);
        std::string to = base + "_" + fs::path(from).filename().string();
        copyOver(from, to, res.copyErrors);
        l = imageLine(FieldInt(GetLineField(l, ";", 1)), FieldInt(GetLineField(l, ";", 2)), FieldInt(GetLineField(l, ";", 3)),
                      FieldInt(GetLineField(l, ";", 4)), to);
    }
    for (auto& l : lines) {
        if (!startsWith(l, "CHART;")) continue;
        std::string to = base + "_CHART.WMF";
        l = imageLine(FieldInt(GetLineField(l, ";", 2)), FieldInt(GetLineField(l, ";", 3)), FieldInt(GetLineField(l, ";", 4)),
                      FieldInt(GetLineField(l, ";", 5)), to);
        if (!SaveChartPicture(to)) res.copyErrors.push_back("CHART -> " + to);
        break;
    }
    res.dataFile = base + ".kx0";
    writeLines(res.dataFile, lines);
    if (withForm) writeLines(base + ".kxF", ReadPrintFileLines(formFile));
    return res;
}

OpenPreviewCheck ReadSavedPreview(const std::string& file, SavedPreviewSettings& s, std::string* why) {
    auto answer = [&](OpenPreviewCheck c, const std::string& reason) {
        if (why) *why = reason;
        return c;
    };
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(file), ec)) return OpenPreviewCheck::Missing;
    // the signature is looked for in the file's own bytes, so that a foreign file is never decoded
    {
        std::ifstream in(file, std::ios::binary);
        std::string head(kKaltoSignaturePrefix.size(), '\0');
        if (!in.read(head.data(), static_cast<std::streamsize>(head.size())) || head != kKaltoSignaturePrefix)
            return answer(OpenPreviewCheck::NotPrintData, file + ":" + "*KALTO512* で始まりません。");
    }
    std::vector<std::string> lines;
    try {
        lines = ReadPrintFileLines(file);
    } catch (const std::exception& e) {
        return answer(OpenPreviewCheck::NotPrintData, file + ":" + e.what());
    }
    s.formFile = HeaderValue(lines, "*FORMFILE=");
    if (!s.formFile.empty()) {
        if (!fs::is_regular_file(fs::path(s.formFile), ec)) return OpenPreviewCheck::FormMissing;
        // read whole now: what the opening reads of it later cannot fail half-way
        try {
            ReadPrintFileLines(s.formFile);
        } catch (const std::exception& e) {
            return answer(OpenPreviewCheck::FormUnreadable, s.formFile + ":" + e.what());
        }
    }
    s.paperSize = HeaderInt(lines, "*PAPERSIZE=", 9);
    s.outputPaper = HeaderInt(lines, "*OUTPUTPAPER=", 9);
    s.orientation = HeaderInt(lines, "*ORIENTATION=", 0);
    s.topMargin = HeaderInt(lines, "*TOPMARGIN=", 0);
    s.leftMargin = HeaderInt(lines, "*LEFTMARGIN=", 0);
    s.netColor1 = HeaderInt(lines, "*NETC1=", 0);
    s.netColor2 = HeaderInt(lines, "*NETC2=", 0);
    s.userColor1 = HeaderInt(lines, "*USERC1=", 0);
    s.userColor2 = HeaderInt(lines, "*USERC2=", 0);
    s.printForm = HeaderValue(lines, "*FORMPRINT=") == "TRUE";
    return OpenPreviewCheck::Ok;
}

SavedPreviewSettings SettingsOfBlock(const TK512DEF& b) {
    SavedPreviewSettings s;
    s.formFile = b.FormFile;
    s.paperSize = b.PaperSize;
    s.outputPaper = b.OutputPaper;
    s.orientation = b.Orientation;
    s.topMargin = b.TopMargin;
    s.leftMargin = b.LeftMargin;
    s.netColor1 = b.NetColor1;
    s.netColor2 = b.NetColor2;
    s.userColor1 = b.UserColor1;
    s.userColor2 = b.UserColor2;
    s.printForm = b.PrintFom;
    return s;
}

void ApplySavedPreview(const SavedPreviewSettings& s, TK512DEF& b) {
    b.PaperSize = s.paperSize;
    b.OutputPaper = s.outputPaper;
    b.Orientation = s.orientation;
    b.TopMargin = s.topMargin;
    b.LeftMargin = s.leftMargin;
    b.NetColor1 = s.netColor1;
    b.NetColor2 = s.netColor2;
    b.UserColor1 = s.userColor1;
    b.UserColor2 = s.userColor2;
    b.PrintFom = s.printForm;
}
