/*
 * Writes a report as a CP932 text file of semicolon-separated records, then hands that file and
 * the current settings to the preview or the print job. OpenDataFile starts the file and writes
 * the header, so settings meant for the header must be set before it. The record writers and
 * EndPage append to one shared buffer, and CloseDataFile commits the result. It has to run before
 * Preview or Print, which do not close the file themselves. A failed write or conversion sets
 * m_failed, which blocks further records and makes CloseDataFile drop the file instead of
 * committing it.
 */
#include "print/TKalto512.h"

#include "print/delphiformat.h"
#include "print/printdatafile.h"
#include "print/printentries.h"
#include "print/printerplatform.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The order is fixed: the constructor copies these by index into m_ocr, and FillBlock reads them
// back as green, blue, brown, pink, orange, violet and purple.
constexpr std::int32_t kOcrDefaults[7] = {0x2CBE00, 0xAC661F, 0x23234D, 0x7F02F0, 0x41B3FE, 0x903D57, 0x741A82};
// Checked after a record is appended, so the buffer can pass this size by up to one record.
constexpr std::size_t kBufferLimit = 64 * 1024;
// Padding stops above this width, as the writer always did.
constexpr int kMaxPadWidth = 126;

// Installed font faces, consecutive duplicates (without case) dropped; empty without a GUI.
std::vector<std::string> installedFonts() {
    std::vector<std::string> out;
    // The cast also yields null when no application object exists; the font database needs a
    // QGuiApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    for (const QString& f : QFontDatabase::families()) {
        std::string s = f.toStdString();
        if (!out.empty() && text::equalsNoCase(out.back(), s)) continue;
        out.push_back(std::move(s));
    }
    return out;
}

bool fontInstalled(const std::vector<std::string>& fonts, const std::string& name) {
    for (const auto& f : fonts)
        if (text::equalsNoCase(f, name)) return true;
    return false;
}

// Without a GUI the font list is empty, so this gives the last name, which is returned without
// checking that it is installed.
std::string defaultOcrFont() {
    auto fonts = installedFonts();
    if (fontInstalled(fonts, "OCR-B")) return "OCR-B";
    if (fontInstalled(fonts, "OCRB")) return "OCRB";
    return "ＭＳ ゴシック";
}

std::string hexColor(std::int32_t c) {
    char buf[16];
    // Pads to at least six digits: 255 becomes "$0000FF". A negative value prints as eight digits,
    // which still fits the buffer.
    std::snprintf(buf, sizeof buf, "$%06X", static_cast<unsigned>(c));
    return buf;
}

const char* boolText(bool b) { return b ? "TRUE" : "FALSE"; }

// A new empty file "~<hex>.TMP" in folder, made with O_EXCL so that no other file is taken.
fs::path createUniqueTempFile(const fs::path& folder) {
    std::random_device rd;
    std::mt19937 gen(rd() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask leaves at most five hex digits, about a million names, so clashes are possible
        // and the loop tries again.
        std::snprintf(name, sizeof name, "~%X.TMP", static_cast<unsigned>(gen() & 0xFFFFF));
        fs::path p = folder / name;
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays on disk to hold the name until the data is written under it.
            return p;
        }
        // Only a name already taken is worth another try; other errors, such as a missing folder,
        // would come back each time.
        if (errno != EEXIST) throw EInOutError("一時ファイルを作成できません: " + folder.string() + ": " + std::strerror(errno));
    }
    throw EInOutError("一時ファイルを作成できません: " + folder.string());
}

}  // namespace

TKalto512::TKalto512(QObject* owner) : QObject(owner) {
    for (int i = 0; i < 7; ++i) m_ocr[i] = kOcrDefaults[i];
    m_ocrFontName = defaultOcrFont();
    PrinterPlatform& printer = printerPlatform();
    try {
        // The printer index is asked for only when there are printers and a default one; an
        // exception from the platform gives -1 instead of stopping construction.
        if (!printer.printerNames().empty() && printer.hasDefaultPrinter()) m_printerNum = printer.printerIndex();
    } catch (const std::exception&) {
        m_printerNum = -1;
    }
}

TKalto512::~TKalto512() = default;

// An empty name picks the default font. Another name is matched without case and stored in the
// installed spelling; with no match the previous font stays, which without a GUI is the case for
// all non-empty names.
void TKalto512::setOcrFontName(const std::string& v) {
    if (v.empty()) {
        m_ocrFontName = defaultOcrFont();
        return;
    }
    auto fonts = installedFonts();
    for (const auto& f : fonts)
        if (text::equalsNoCase(f, v)) {
            m_ocrFontName = f;
            return;
        }
}

// Accepts two notations: an offset from 1000 (20 gives 1020) or the full value (980 stays 980).
// Anything outside both ranges, such as 60, falls back to 1000.
int TKalto512::ratioOf(int v) {
    if (v >= -50 && v <= 50) return 1000 + v;
    if (v >= 950 && v <= 1050) return v;
    return 1000;
}

void TKalto512::setPageBangoFormat(const std::string& v) {
    int markers = CountPageNumberMarkers(v);
    bool ok = false;
    if (markers == 1 || markers == 2) {
        const int args[2] = {1, 1};
        // A trial run with ones as page numbers; the span is as long as the marker count, so a
        // format is kept only if it really works with that many arguments.
        ok = FormatIntegers(v, std::span<const int>(args, static_cast<std::size_t>(markers))).has_value();
    }
    if (ok) {
        m_pageBangoFormat = v;
        m_markers = markers;
    } else {
        // A rejected format also switches page numbers off, so a caller who wants them with the
        // default format must switch them on after this call.
        m_pageBango = false;
        m_pageBangoFormat = "(%d/%d)";
        m_markers = 2;
    }
}

TAlignment TKalto512::PageBangoAlignment() const {
    // The stored code is 0 left, 1 centre, and anything else counts as right; the same number goes
    // into the header and the settings block.
    return m_alignment == 0 ? TAlignment::taLeftJustify : m_alignment == 1 ? TAlignment::taCenter : TAlignment::taRightJustify;
}

void TKalto512::setPageBangoAlignment(TAlignment v) {
    m_alignment = v == TAlignment::taLeftJustify ? 0 : v == TAlignment::taCenter ? 1 : 2;
}

// ---- Writing ----

void TKalto512::OpenDataFile(bool useTempName) {
    // A file still open is finished first, while m_dataFile still holds its name.
    if (m_file) CloseDataFile();
    try {
        if (useTempName) {
            fs::path folder = fs::path(m_dataFile).parent_path();
            // The temporary file goes beside the current data file; a bare file name means the
            // current folder, and no name at all the system's temporary folder. The new name
            // replaces m_dataFile, so FillBlock passes it on.
            if (folder.empty()) folder = m_dataFile.empty() ? platform::tempDir() : fs::path(".");
            m_dataFile = createUniqueTempFile(folder).string();
        }
        if (m_dataFile.empty()) throw EInOutError("印刷データファイルが指定されていません。");
        m_file = std::make_unique<platform::AtomicFile>(fs::path(m_dataFile), 0600);
    } catch (const std::system_error& e) {
        throw EInOutError(e.what());
    }
    // These three must be reset before WriteHeader: it returns at once if the header flag is set,
    // and writeRecord refuses to work after a failure.
    m_buffer.clear();
    m_failed = false;
    m_headerWritten = false;
    WriteHeader();
}

void TKalto512::flush() {
    if (m_buffer.empty()) return;
    try {
        m_file->write(m_buffer);
    } catch (const std::system_error& e) {
        // The failure is remembered because part of the data is now lost; later records are
        // refused and CloseDataFile will not commit.
        m_failed = true;
        m_buffer.clear();
        throw EInOutError(e.what());
    }
    m_buffer.clear();
}

void TKalto512::writeRecord(const std::string& line) {
    if (!m_file) throw EInOutError("印刷データファイルが開かれていません。");
    if (m_failed) throw EInOutError("印刷データファイルに書き込めません。");
    try {
        // The conversion throws before anything is appended, so the buffer holds whole records
        // only; one unconvertible character still fails the whole file.
        m_buffer += text::toCp932(line);
    } catch (const text::ConversionError& e) {
        m_failed = true;
        throw EInOutError(std::string("印刷データに書けない文字があります: ") + e.what());
    }
    m_buffer += "\r\n";
    if (m_buffer.size() >= kBufferLimit) flush();
}

void TKalto512::WriteHeader() {
    // A second call for the same open file adds nothing; OpenDataFile and CloseDataFile clear the
    // flag.
    if (m_headerWritten) return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%Y/%m/%d", &tm);
    // Empty when the data file has no folder part. The loop below strips trailing slashes but
    // leaves the root "/" intact.
    std::string folder = fs::path(m_dataFile).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

    writeRecord(std::string(kKaltoSignature));
    writeRecord("*[SETTING]");
    writeRecord("*PATH=" + folder);
    writeRecord("*VERSION=" + K512Version);
    writeRecord(std::string("*DATE=") + date);
    writeRecord("*TITLE=" + m_title);
    writeRecord("*FORMFILE=" + m_formFile);
    writeRecord("*PAPERSIZE=" + std::to_string(m_paperSize));
    writeRecord("*OUTPUTPAPER=" + std::to_string(m_outPutPaper));
    writeRecord("*ORIENTATION=" + std::to_string(m_orientation));
    writeRecord("*TOPMARGIN=" + std::to_string(m_topMargin));
    writeRecord("*LEFTMARGIN=" + std::to_string(m_leftMargin));
    writeRecord("*FORMTOPMARGIN=" + std::to_string(m_formTopMargin));
    writeRecord("*FORMLEFTMARGIN=" + std::to_string(m_formLeftMargin));
    writeRecord("*NETC1=" + hexColor(m_netColor1));
    writeRecord("*NETC2=" + hexColor(m_netColor2));
    writeRecord("*USERC1=" + hexColor(m_userColor1));
    writeRecord("*USERC2=" + hexColor(m_userColor2));
    writeRecord(std::string("*FORMPRINT=") + boolText(m_printFom));
    writeRecord("*COPIES=" + std::to_string(m_copie));
    writeRecord(std::string("*PAGENOSWITCH=") + boolText(m_pageBango));
    writeRecord("*PAGENOLEFT=" + std::to_string(m_pageBangoLeft));
    writeRecord("*PAGENOTOP=" + std::to_string(m_pageBangoTop));
    writeRecord("*PAGENOALIGNMENT=" + std::to_string(m_alignment));
    writeRecord("*PAGENOFORMAT=" + m_pageBangoFormat);
    writeRecord(std::string(kKaltoHeaderEnd));
    // Set last, so a header broken off by an exception does not count as written.
    m_headerWritten = true;
}

// Semicolons separate the record fields, so those in the text become colons. The text is then
// fitted to width, counted in CP932 bytes, where a double-byte character takes two. Centred text
// and a width of 0 or less skip the fitting. The alignment is compared in upper case, which
// WriteText provides; direct callers of WriteTextRecord must pass it so.
std::string TKalto512::PrepareText(const std::string& textIn, const std::string& alignment, int width) {
    std::string t = textIn;
    for (char& c : t)
        if (c == ';') c = ':';
    if (width <= 0 || alignment == "CENTER") return t;
    std::string b = text::toCp932(t);
    auto w = static_cast<std::size_t>(width);
    // Where each character starts, so that no cut splits a double-byte character.
    std::vector<bool> starts(b.size() + 1, false);
    for (std::size_t i = 0; i < b.size();) {
        starts[i] = true;
        // A trail byte can have the same value as a lead byte, so starts are found by walking from
        // the front. A lead byte at the very end counts as one byte.
        i += (text::isLeadByte(static_cast<unsigned char>(b[i])) && i + 1 < b.size()) ? 2 : 1;
    }
    starts[b.size()] = true;
    // Above the limit short text stays as it is, but long text is still cut.
    bool pad = width <= kMaxPadWidth;
    if (alignment == "RIGHT") {
        if (b.size() < w) {
            if (pad) b.insert(0, w - b.size(), ' ');
        } else if (b.size() > w) {
            std::size_t from = b.size() - w;
            // Right alignment keeps the last w bytes. With "AあB" (4 bytes) and width 2 the cut
            // falls on the second byte of あ, so that byte becomes a space and the result is " B",
            // still 2 bytes.
            if (!starts[from]) b = " " + b.substr(from + 1);  // half a character at the left edge
            else b = b.substr(from);
        }
    } else {
        if (b.size() < w) {
            if (pad) b.append(w - b.size(), ' ');
        } else if (b.size() > w) {
            // Left alignment keeps the first w bytes, less one if a double-byte character would
            // begin on the last of them: "AあB" at width 2 gives "A", one byte short and not
            // padded.
            std::size_t keep = (starts[w - 1] && text::isLeadByte(static_cast<unsigned char>(b[w - 1]))) ? w - 1 : w;
            b.resize(keep);
        }
    }
    return text::fromCp932(b);
}

void TKalto512::WriteText(int x, int y, const std::string& text, const std::string& font, int size,
                          const std::string& style, const std::string& color, const std::string& background,
                          const std::string& alignment, int width) {
    WriteTextRecord(x, y, text, font, size, style, color, background, text::asciiUpper(alignment), 0, width);
}

void TKalto512::WriteTextRecord(int x, int y, const std::string& textIn, const std::string& font, int size,
                                const std::string& style, const std::string& color, const std::string& background,
                                const std::string& alignment, int centerFlag, int width) {
    std::string t;
    try {
        t = PrepareText(textIn, alignment, width);
    } catch (const text::ConversionError& e) {
        // A text that cannot be converted spoils an open file as a failed write does, so a report
        // lacking that text is not committed.
        if (m_file) m_failed = true;
        throw EInOutError(std::string("印刷データに書けない文字があります: ") + e.what());
    }
    std::string back = background == "OFF" ? "1" : background;
    // Only the text has its semicolons replaced, so font, style, colours and alignment must be
    // passed without any.
    writeRecord("TEXT;" + std::to_string(x) + ";" + std::to_string(y) + ";" + t + ";" + font + ";" +
                std::to_string(size) + ";" + style + ";" + color + ";" + back + ";" + alignment + ";0;" +
                std::to_string(centerFlag) + ";");
}

void TKalto512::WriteLine(int x1, int y1, int x2, int y2, int width, int penStyle, const std::string& color, bool fine) {
    writeRecord(std::string(fine ? "ELINE;" : "LINE;") + std::to_string(x1) + ";" + std::to_string(y1) + ";" +
                std::to_string(x2) + ";" + std::to_string(y2) + ";" + std::to_string(width) + ";" +
                std::to_string(penStyle) + ";" + color + ";");
}

void TKalto512::WriteBox(int x1, int y1, int x2, int y2, int width, int penStyle, const std::string& penColor,
                         const std::string& brushColor, int brushStyle) {
    writeRecord("BOX;" + std::to_string(x1) + ";" + std::to_string(y1) + ";" + std::to_string(x2) + ";" +
                std::to_string(y2) + ";" + std::to_string(width) + ";" + std::to_string(penStyle) + ";" + penColor +
                ";" + brushColor + ";" + std::to_string(brushStyle) + ";");
}

void TKalto512::EndPage() {
    ++m_pageNo;
    // With m_blankPage set, each page gets a box one unit wide and high, so that it holds at least
    // one drawing record. It must come before "E;", which ends the page.
    if (m_blankPage != 0) WriteBox(100, 100, 101, 101, 0, 0, "黒", "白", 1);
    writeRecord("E;");
}

void TKalto512::CloseDataFile() {
    m_headerWritten = false;
    if (!m_file) return;
    // Ownership moves to a local, so the object counts as closed however this method ends, and an
    // exception below cannot leave m_file set.
    std::unique_ptr<platform::AtomicFile> file = std::move(m_file);
    if (m_failed) {
        // A write failed and was reported: the previous file stays.
        m_buffer.clear();
        m_failed = false;
        // Returns without commit and without throwing, since the caller already got the error when
        // the write failed.
        return;
    }
    try {
        // Written directly, not through flush, because flush uses m_file, which is empty by now.
        if (!m_buffer.empty()) file->write(m_buffer);
        m_buffer.clear();
        file->commit();
    } catch (const std::system_error& e) {
        m_buffer.clear();
        throw EInOutError(e.what());
    }
}

// ---- Output ----

void TKalto512::FillBlock(TK512DEF& b) const {
    b.FormFile = m_formFile;
    b.DataFile = m_dataFile;
    b.Title = m_title;
    b.PaperName = m_paperName;
    // The document name falls back from the document title to the report title and then to a fixed
    // name with the version.
    b.DocName = !m_docTitle.empty() ? m_docTitle : !m_title.empty() ? m_title : "KALTO512-" + K512Version;
    b.PrinterIndex = m_printerNum;
    b.PaperSize = m_paperSize;
    b.OutputPaper = m_outPutPaper;
    b.VRatio = m_vRatio;
    b.HRatio = m_hRatio;
    b.Orientation = m_orientation;
    b.TopMargin = m_topMargin;
    b.LeftMargin = m_leftMargin;
    // The block takes the even-page margin as a difference: left 100 and even 80 give -20. An even
    // margin of 0 means none was set, so even pages are not shifted.
    b.EvenPageShift = m_evenLeftMargin != 0 ? m_evenLeftMargin - m_leftMargin : 0;
    b.TopCorrect = m_topCorrect;
    b.LeftCorrect = m_leftCorrect;
    b.FormTopMargin = m_formTopMargin;
    b.FormLeftMargin = m_formLeftMargin;
    b.NetColor1 = m_netColor1;
    b.NetColor2 = m_netColor2;
    b.UserColor1 = m_userColor1;
    b.UserColor2 = m_userColor2;
    b.OcrGreen = m_ocr[0];
    b.OcrBlue = m_ocr[1];
    b.OcrBrown = m_ocr[2];
    b.OcrPink = m_ocr[3];
    b.OcrOrange = m_ocr[4];
    b.OcrViolet = m_ocr[5];
    b.OcrPurple = m_ocr[6];
    b.PrintFom = m_printFom;
    b.PrnDlg = m_prnDlg;
    b.Zoom = m_zoom;
    b.SizeChange = m_sizeChange;
    b.ImageOut = m_imageOut;
    b.CurrentPage = m_currentPage;
    b.PrevPaperButton = m_prevPaperButton;
    b.NextPaperButton = m_nextPaperButton;
    b.ModeSw = m_modeSw;
    b.PaperLength = m_paperLength;
    b.PaperWidth = m_paperWidth;
    b.Scale = m_scale;
    b.Copies = m_copie;
    b.PrintQuality = m_printQuality;
    b.ColorMode = m_colorMode;
    b.Duplex = m_duplex;
    b.Collate = m_collate;
    b.Permit = m_permit;
    b.GrayScale = m_grayScale;
    b.PageBango.Switch = m_pageBango;
    b.PageBango.Left = m_pageBangoLeft;
    b.PageBango.Top = m_pageBangoTop;
    b.PageBango.Alignment = m_alignment;
    b.PageBango.FontName = m_pageBangoFontName;
    b.PageBango.FontSize = m_pageBangoFontSize;
    b.PageBango.Format = m_pageBangoFormat;
    // Set together with the format by setPageBangoFormat, so the count matches the markers in the
    // string.
    b.PageBango.MarkerCount = m_markers;
}

bool TKalto512::Preview() {
    // Preview fills the shared K512Def, while Print uses a block of its own and leaves K512Def
    // alone.
    FillBlock(K512Def);
    m_previewCloseNum = RunPreview(K512Def);
    afterOutput(K512Def);
    // True for a close number of either sign; the caller reads m_previewCloseNum to tell them
    // apart.
    return m_previewCloseNum != 0;
}

bool TKalto512::Print() {
    TK512DEF block;
    FillBlock(block);
    int r = RunPrintJob(block);
    // Whatever non-zero result the job returns is stored as 1.
    m_previewCloseNum = r != 0 ? 1 : 0;
    afterOutput(block);
    return m_previewCloseNum != 0;
}

// Runs after the preview or print job returns; if either throws, it is skipped and the data file
// stays.
void TKalto512::afterOutput(const TK512DEF& block) {
    if (m_delFile) {
        // Deletion errors land in ec and are ignored, so a file that is already gone does no harm.
        std::error_code ec;
        if (!m_dataFile.empty()) fs::remove(fs::path(m_dataFile), ec);
        fs::path folder = fs::path(block.DataFile).parent_path();
        // The folder comes from the block as the run left it, while the data file above is deleted
        // under this object's own name.
        if (!block.DataFile.empty()) fs::remove(folder / "CHART.WMF", ec);
    }
    try {
        PrinterPlatform& printer = printerPlatform();
        if (!printer.printerNames().empty() && printer.hasDefaultPrinter()) {
            // Takes over the printer and copy count now in force, so the next output starts from
            // them. With no printer the copy count keeps its value.
            m_printerNum = printer.printerIndex();
            m_copie = printer.deviceMode().Copies;
        } else {
            m_printerNum = -1;
        }
    } catch (const std::exception&) {
        m_printerNum = -1;
    }
    // Page numbers hold for one output only; a caller must switch them on again before the next.
    m_pageBango = false;
}
