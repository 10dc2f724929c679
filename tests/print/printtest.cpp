/*
 * Gives the print tests a printer held in memory, pictures of printed pages, and text files in
 * CP932. The fake printer's state sits in public fields that a test changes directly, and its
 * calls throw PrinterError where a driver would fail. A test prints, then reads the outcome back
 * as log lines or as a rasterised page whose dark or yellow pixels are counted.
 */
#include "tests/print/printtest.h"

#include <QProcess>

namespace printtest {

std::vector<std::string> DocumentsDir::logLines() const { return readCp932Lines(logPath()); }

FakePrinter::FakePrinter() {
    mode.DeviceName = "Office Laser";
    mode.FormName = "A4";
    // Sizes are in tenths of a millimetre, length before width. "Own A4" is one unit off the real
    // A4 on both sides but has a number of its own.
    paperList = {
        {8, "A3", 4200, 2970},
        {9, "A4", 2970, 2100},
        {11, "A5", 2100, 1480},
        {258, "Own A4", 2969, 2101},
        {13, "B5 (JIS)", 2570, 1820},
    };
}

void FakePrinter::setPrinterIndex(int i) {
    if (failing) throw PrinterError("driver gone");
    // -1 asks for the default printer, which here is the first name.
    if (i == -1) {
        if (names.empty()) throw PrinterError(kNoDefaultPrinterMessage);
        i = 0;
    }
    // Checked before index and mode change, so a refused call leaves the selection as it was.
    if (i < 0 || i >= static_cast<int>(names.size())) throw PrinterError("bad index");
    index = i;
    mode.DeviceName = names[static_cast<std::size_t>(i)];
}

DevMode FakePrinter::deviceMode() {
    if (failing || names.empty()) throw PrinterError("driver gone");
    return mode;
}

void FakePrinter::setDeviceMode(const DevMode& m) {
    if (failing || names.empty()) throw PrinterError("driver gone");
    mode = m;
}

std::vector<PaperInfo> FakePrinter::papers() {
    if (failing || names.empty()) throw PrinterError("driver gone");
    return paperList;
}

QImage rasterisePdf(const std::filesystem::path& pdf) {
    QProcess p;
    // The picture goes beside the PDF: out.pdf gives out-page.png, because -singlefile adds no
    // page number. A later call for the same PDF overwrites it.
    std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                         QString::fromStdString(pdf.string()), QString::fromStdString(prefix.string())});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QImage(QString::fromStdString(prefix.string() + ".png")).convertToFormat(QImage::Format_RGB32);
}

namespace {
template <typename F>
int countPixels(const QImage& img, F&& f) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += f(img.pixel(x, y)) ? 1 : 0;
    return n;
}
}  // namespace

int darkPixels(const QImage& img) {
    // Pure yellow has a grey value of 215, so a tint does not count as dark.
    return countPixels(img, [](QRgb c) { return qGray(c) < 100; });
}

int yellowPixels(const QImage& img) {
    return countPixels(img, [](QRgb c) { return qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) < 90; });
}

void writeCp932Lines(const std::filesystem::path& p, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += text::toCp932(l) + "\r\n";
    testsupport::writeFile(p, bytes);
}

std::vector<std::string> readCp932Lines(const std::filesystem::path& p) {
    std::string bytes = testsupport::readFile(p);
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t e = bytes.find("\r\n", pos);
        // A rest without CR LF is the last line: "a\r\nb" gives two lines, "a\r\n" just one.
        if (e == std::string::npos) {
            out.push_back(text::fromCp932(bytes.substr(pos)));
            break;
        }
        out.push_back(text::fromCp932(bytes.substr(pos, e - pos)));
        pos = e + 2;
    }
    return out;
}

}  // namespace printtest
