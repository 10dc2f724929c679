/*
 * Draws the pages of print files onto a painter, be it a printer, a preview or a picture, and does
 * the page arithmetic around it. DrawPage reads one page's lines from an open file, splits them
 * into records, checks their numbers against bounds and hands them to the drawing methods of a
 * PageDraw, which a "FORM" record nests. Places run from 0.1 mm through XS and YS, margins and
 * origin, and last the paper ratio. Margins, field sets and the form stack are globals that a page
 * may change, so they are put back or snapshotted. ImageOutStart and ComputePageTotals come before
 * numbered pages are drawn, ImageOutDone at the end.
 */
#include "print/imageout.h"

#include "core/fontpick.h"
#include "platform/text.h"
#include "print/TVDBPrint.h"
#include "print/delphiformat.h"
#include "print/errorlog.h"
#include "print/formfile.h"
#include "print/jpegimage.h"
#include "print/k512def.h"
#include "print/printdevice.h"
#include "print/printhelpers.h"
#include "print/printvocab.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

std::int32_t PageLeft = 0, PageTop = 0, EvenPageShift = 0;
// Thousandths: 707 shrinks 1000 device units to 707. A 0 counts as no scaling.
double VRatio = 0, HRatio = 0;
// Counts from 1; the page's entry in PageNoList is at CurPageNo - 1.
std::int32_t CurPageNo = 1;
std::int32_t NumberedPageCount = 1;
std::vector<std::string> PageNoList;
std::string PrintMessageText;
std::uint8_t PaperMode = 0;
std::int32_t PreviewPageCount = 1, PreviewPage = 1;
bool EngineReady = false;
std::string FormFileName, DataFileName;
std::int32_t PreviewZoom = 10;
bool PaintBusy = false;
std::vector<std::string> FontsShiftJis, FontsSymbol, FontsEastEurope, FontsOem, FontsAll;

namespace fs = std::filesystem;

namespace {

// Larger pictures of what lies under an AND record are drawn at a lower resolution.
constexpr double kMaxComposePixels = 16.0 * 1024 * 1024;

// Above 0 while a sheet is drawn again into a picture: its errors were logged the first time.
int g_quiet = 0;
void logEngine(std::string_view message) {
    if (g_quiet == 0) WriteErrorLog(message);
}

// The form files being drawn, outermost first.
std::vector<std::string> g_formStack;
// The canonical path makes two spellings of one file compare equal on the form stack. When it
// cannot be formed, the name as given has to do.
std::string formKey(const std::string& file) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(file), ec);
    return ec ? file : p.string();
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int rnd(double v) { return static_cast<int>(std::lround(v)); }
// 10 points at 600 dpi: 10 * 600 / 72 = 83.3, so 83. A zero divisor answers -1 rather than
// dividing.
int mulDiv(int a, int b, int c) { return c == 0 ? -1 : static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

// The lowest byte is red and the third is blue, so 255 is pure red. System colours have no fixed
// value to take apart and come out black.
QColor qcolor(std::int32_t v) {
    if (IsSystemColor(v)) return QColor(0, 0, 0);
    auto u = static_cast<std::uint32_t>(v);
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

Qt::PenStyle penStyle(int s) {
    switch (s) {
        case 1: return Qt::DashLine;
        case 2: return Qt::DotLine;
        case 3: return Qt::DashDotLine;
        case 4: return Qt::DashDotDotLine;
        case 5: return Qt::NoPen;
        default: return Qt::SolidLine;
    }
}

// Number 0 and numbers outside the list fill solidly; 1 is the one that leaves the inside open.
Qt::BrushStyle brushStyle(int s) {
    switch (s) {
        case 1: return Qt::NoBrush;
        case 2: return Qt::HorPattern;
        case 3: return Qt::VerPattern;
        case 4: return Qt::FDiagPattern;
        case 5: return Qt::BDiagPattern;
        case 6: return Qt::CrossPattern;
        case 7: return Qt::DiagCrossPattern;
        default: return Qt::SolidPattern;
    }
}

bool inList(const std::vector<std::string>& list, const std::string& face) {
    for (const auto& f : list)
        if (text::equalsNoCase(f, face)) return true;
    return false;
}

// The installed family that draws a face name; looked up once per name.
QString familyOf(const std::string& face) {
    // The cache lasts for the whole run, across ImageOutDone and a new start, so the answer for a
    // face stays what it was at its first lookup. A face without an installed family keeps its own
    // name and is left to Qt's font substitution.
    static std::map<std::string, QString> cache;
    auto it = cache.find(face);
    if (it != cache.end()) return it->second;
    std::string installed = InstalledScreenFont(face);
    QString f = QString::fromStdString(installed.empty() ? face : installed);
    cache.emplace(face, f);
    return f;
}

// The face of a font field.
std::string resolveFace(const std::string& field, QPainter* p, bool printer) {
    if (field.empty()) return "ＭＳ 明朝";
    if (field == "OCR-B") {
        if (inList(FontsAll, "OCR-B")) return "OCR-B";
        if (inList(FontsAll, "OCRB")) return "OCRB";
        return "ＭＳ ゴシック";
    }
    (void)p;
    (void)printer;  // the bar-code face needs no canvas mode of its own here
    return field;
}

// One page being drawn: the state of a DrawPage call.
struct PageDraw {
    // Kinds tested here are "FOM", "DAT" and "SUBFORM"; they decide the form margins, the grey
    // colouring, the paper ratio and the page number.
    std::string kind;
    const DrawTarget* target = nullptr;
    QPainter* p = nullptr;
    int dpi = 96;
    // Device units per 0.1 mm, across and down.
    double XS = 1, YS = 1;
    int zoom = 10;
    bool even = false;
    // Index of the field set that "@" records look in. Outside 0 to 4 no name is found and those
    // records draw nothing.
    int set = 0;
    // The origin in device units, which a "BP" record replaces; MX and MY below are the margins,
    // also in device units, as margins() works them out.
    int OX = 0, OY = 0;
    int MX = 0, MY = 0;
    // The lowest place, in 0.1 mm, to which a repeated "@" value may step down.
    int bottom = 0;
    bool useRatio = true;
    // current font
    std::string face = "ＭＳ 明朝";
    int height = 0;  // negative character height in pixels
    TextStyle style;
    QPointF penPos;

    // The test for 0 keeps an unset ratio from collapsing every place onto the left edge.
    int sx(double v) const { return (useRatio && HRatio != 0) ? rnd(HRatio * v * 0.001) : rnd(v); }
    int sy(double v) const { return (useRatio && VRatio != 0) ? rnd(VRatio * v * 0.001) : rnd(v); }
    // The ratio comes after margin and origin, so these shrink with the layout. With x 100, XS
    // 2.362, MX 118, OX 0 and HRatio 707: 236 + 118 = 354, and 354 * 0.707 gives 250.
    QPoint P(double x, double y) const { return QPoint(sx(rnd(x * XS) + MX + OX), sy(rnd(y * YS) + MY + OY)); }
    // True for form pages while forms are not to be printed; it is passed to ResolveColor, which
    // picks the colour.
    bool formGrey() const { return (kind == "FOM" || kind == "SUBFORM") && !K512Def.PrintFom; }
    std::int32_t color(const std::string& f, bool rule1 = true) const {
        return ResolveColor(f, K512Def, rule1 && formGrey());
    }

    // Works out MX and MY from the globals PageLeft and PageTop, so it must run again after either
    // changes. The printer corrections apply to a printer target alone, and the form margins to
    // "FOM" but not to "SUBFORM", which takes its place from its origin.
    void margins() {
        int L = even ? PageLeft + EvenPageShift : PageLeft;
        bool fom = kind == "FOM";
        if (target->printer) {
            MX = rnd(XS * (L + K512Def.LeftCorrect + (fom ? K512Def.FormLeftMargin : 0)));
            MY = rnd(YS * (PageTop + K512Def.TopCorrect + (fom ? K512Def.FormTopMargin : 0)));
        } else {
            MX = rnd(XS * (L + (fom ? K512Def.FormLeftMargin : 0)));
            MY = rnd(YS * (PageTop + (fom ? K512Def.FormTopMargin : 0)));
        }
    }

    // The font last set and what it was made of: texts in a row mostly share one, and building it
    // and setting it again costs more than the comparison. A restore of the painter's state that
    // brings another font back shows as a font that is no longer the one set.
    QFont appliedFont;
    std::string appliedFace;
    int appliedHeight = 0;
    TextStyle appliedStyle;
    bool fontApplied = false;

    void applyFont() {
        if (fontApplied && height == appliedHeight && style == appliedStyle && face == appliedFace &&
            p->font().isCopyOf(appliedFont))
            return;
        QFont f(familyOf(face));
        // The height is kept negative and Qt wants a pixel size above 0, hence the absolute value
        // and the floor of 1.
        f.setPixelSize(std::max(1, std::abs(height)));
        f.setBold(style.bold);
        f.setItalic(style.italic);
        // Qt has a single underline; drawText adds the second line of a double one itself.
        f.setUnderline(style.underline || style.doubleUnderline);
        f.setStrikeOut(style.strikeOut);
        f.setFixedPitch(false);
        p->setFont(f);
        // Read back from the painter rather than copied from f: the painter may hold a font
        // resolved against its device, and isCopyOf compares shared data, not looks.
        appliedFont = p->font();
        appliedFace = face;
        appliedHeight = height;
        appliedStyle = style;
        fontApplied = true;
    }

    // Sets the height from a size in points; 0 or less keeps the height of the text before. At 600
    // dpi, 10 points give -83. With VRatio 707 it is 4242 / 72, cut to 58, so -58; the horizontal
    // ratio has no part in it.
    void textHeight(int size) {
        if (size <= 0) return;
        if (VRatio != 1000 && VRatio != 0)
            height = -(static_cast<int>(std::lround(size * dpi * VRatio * 0.001)) / 72);
        else
            height = -mulDiv(size, dpi, 72);
    }

    void setPen(double width, int styleNo, std::int32_t col) {
        QPen pen(qcolor(col));
        pen.setWidth(std::max(0, rnd(width)));
        pen.setStyle(penStyle(styleNo));
        // Qt's default square caps would reach into the gaps of a wide dashed line, so styled wide
        // pens get flat ends. A width rounded to 0 is Qt's hairline, one pixel at any scale.
        if (width > 1 && styleNo != 0) {
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
        }
        p->setPen(pen);
    }

    // Text drawn with its cell's top at y, as the platform's text output places it.
    // The cell is as high as the character height: the stand-in CJK faces carry a taller ascent
    // than the faces the layouts were made for, so the baseline is placed from the height.
    void out(int x, int y, const QString& s, int bg = 1) {
        // For a height of 83 the baseline lies rnd(73.04) = 73 below y. The background covers the
        // same 83 units, so text and fill keep together.
        const int h = std::max(1, std::abs(height));
        if (HasBackground(bg)) p->fillRect(QRect(x, y, advance(s), h), qcolor(bg));
        p->drawText(QPoint(x, y + rnd(h * 0.88)), s);
    }

    // The width of s in the painter's font. Measuring shapes the text as drawing it does again,
    // and a page repeats its centred and right-aligned texts row by row (a period, a unit): each
    // is measured once a page and font. The page keeps one device, which the widths depend on.
    int advance(const QString& s) {
        QHash<QString, int>& known = widths[p->font()];
        auto it = known.constFind(s);
        if (it != known.constEnd()) return *it;
        const int w = p->fontMetrics().horizontalAdvance(s);
        known.insert(s, w);
        return w;
    }
    // Keyed by font and then by text; it goes away with the PageDraw, so widths never pass from
    // one device to another.
    QHash<QFont, QHash<QString, int>> widths;

    // Where the page came from, for drawing it again (see andCombine).
    const PageDraw* parent = nullptr;  // the page whose "FORM" record draws this one
    // Borrowed from the caller, as parent is: both live on the stack of the call that is drawing,
    // and a nested page ends before its parent does.
    const std::vector<std::string>* lines = nullptr;
    std::size_t current = 0;  // the line being drawn
    // The origin the page began with. OX and OY move with "BP", but a replay has to start from
    // here.
    int originX = 0, originY = 0;
    // The margins at the start of the page; margin records count from these and a replay begins
    // with them.
    std::int32_t startLeft = 0, startTop = 0;
    // The painter's transform before runLines applies the zoom, which a replay applies anew.
    QTransform base;

    void drawRecord(const PrintRecord& r, const std::string& line);
    void drawText(const PrintRecord& r);
    void drawMemo(const PrintRecord& r);
    void drawImage(const PrintRecord& r);
    void drawForm(const PrintRecord& r);
    // Draws paint over rect combined by AND with what the sheet holds there.
    void andCombine(const QRect& rect, const std::function<void(QPainter*)>& paint);
    // Everything the sheet received before the current line of this page, drawn again onto ip.
    void replayUpTo(QPainter& ip, const QTransform& toImage) const;
};

// Prepares a page for its first record, for the first drawing and for a replay alike. Kind,
// target, scale and even must be set before margins() reads them, and PageLeft and PageTop must
// already hold the page's starting values.
void initDraw(PageDraw& d, const std::string& kind, const DrawTarget& target, int dpi, double XS, double YS, int zoom,
              bool evenSheet, int fieldSet, int originX, int originY) {
    d.kind = kind;
    d.target = &target;
    d.p = target.painter;
    d.dpi = dpi;
    d.XS = XS;
    d.YS = YS;
    d.zoom = zoom;
    d.even = evenSheet;
    d.set = fieldSet;
    d.OX = d.originX = originX;
    d.OY = d.originY = originY;
    // A nested form that is shown but not to be printed is drawn without the paper ratio.
    d.useRatio = !(kind == "SUBFORM" && !K512Def.PrintFom);
    d.margins();
    d.startLeft = PageLeft;
    d.startTop = PageTop;
    int pw = 0, ph = 0;
    GetPaperSizeMM(PrinterPaper(), pw, ph);
    // Ten millimetres above the paper's lower edge, in 0.1 mm: a height of 297 gives 2870.
    d.bottom = (ph - 10) * 10;
}

bool drawPageImpl(const std::string& kind, PrintTextFile& file, const DrawTarget& target, int dpi, double XS,
                  double YS, int zoom, bool evenSheet, int fieldSet, int originX, int originY, const PageDraw* parent);
bool runLines(PageDraw& d, const std::vector<std::string>& lines, std::size_t end, std::string& currentKind);

// The engine state that drawing a page changes, put back after a page was drawn again.
class EngineSnapshot {
public:
    // The members copy the state before the body empties the form stack. It has to be empty
    // because a form now being drawn may also have been drawn earlier on the sheet, and its replay
    // would be refused as a form naming itself.
    EngineSnapshot()
        : m_data(DataFields), m_totals(TotalFields), m_last(LastFieldSet), m_version(FormVersion),
          m_cursor(FieldCursor), m_left(PageLeft), m_top(PageTop), m_message(PrintMessageText), m_forms(g_formStack) {
        g_formStack.clear();
        ++g_quiet;
    }
    // Runs on an exception too, so a failed combination leaves the field sets, margins and log
    // switch as they were.
    ~EngineSnapshot() {
        DataFields = m_data;
        TotalFields = m_totals;
        LastFieldSet = m_last;
        FormVersion = m_version;
        FieldCursor = m_cursor;
        PageLeft = m_left;
        PageTop = m_top;
        PrintMessageText = m_message;
        g_formStack = m_forms;
        --g_quiet;
    }
    // A second copy would put old state back again and lower g_quiet twice.
    EngineSnapshot(const EngineSnapshot&) = delete;
    EngineSnapshot& operator=(const EngineSnapshot&) = delete;

private:
    std::array<TDataFieldSet, kFieldSets> m_data;
    std::array<TTotalFieldSet, kFieldSets> m_totals;
    std::int32_t m_last;
    double m_version;
    std::size_t m_cursor;
    std::int32_t m_left, m_top;
    std::string m_message;
    std::vector<std::string> m_forms;
};

// The first end lines of a page drawn again onto ip, as the page drew them.
void replayLines(QPainter& ip, const QTransform& toImage, bool printer, const std::string& kind,
                 const std::vector<std::string>& lines, std::size_t end, int dpi, double XS, double YS, int zoom,
                 bool even, int set, int originX, int originY, std::int32_t left, std::int32_t top,
                 const QTransform& base) {
    // Set before initDraw, which derives the margins from them and records them as the starting
    // values.
    PageLeft = left;
    PageTop = top;
    DrawTarget t{&ip, printer, nullptr};
    PageDraw e;
    initDraw(e, kind, t, dpi, XS, YS, zoom, even, set, originX, originY);
    e.lines = &lines;
    e.base = base;
    // Repeated "@" values step down by this counter; unless it starts from 0 the replay would
    // place them lower than the page did.
    if (set >= 0 && set < kFieldSets) ResetFieldCounts(set);
    ip.save();
    // Qt applies the left factor first: page to device, then device to picture. runLines puts the
    // zoom in front of both.
    ip.setWorldTransform(base * toImage);
    std::string k;
    try {
        runLines(e, lines, std::min(end, lines.size()), k);
    } catch (const std::exception&) {
        // logged when the page was first drawn
    }
    ip.restore();
}

void PageDraw::replayUpTo(QPainter& ip, const QTransform& toImage) const {
    if (parent) {
        parent->replayUpTo(ip, toImage);
    } else if (target->sheet) {
        for (const SheetPage& sp : *target->sheet)
            replayLines(ip, toImage, target->printer, sp.kind, sp.lines, sp.lines.size(), sp.dpi, sp.XS, sp.YS, sp.zoom,
                        sp.even, sp.set, sp.originX, sp.originY, sp.left, sp.top, sp.base);
    }
    if (lines)
        replayLines(ip, toImage, target->printer, kind, *lines, current, dpi, XS, YS, zoom, even, set, originX, originY,
                    startLeft, startTop, base);
}

// Has two ways to the same result: on a raster device the painter combines directly, elsewhere the
// sheet is rebuilt in a picture. paint is called once and must draw through the painter it is
// handed, since that may be the picture's.
void PageDraw::andCombine(const QRect& rect, const std::function<void(QPainter*)>& paint) {
    // only the raster engine (pictures, widgets) combines bits; the PDF engine, which also
    // serves the printer, claims raster operations but paints the source as it is
    QPaintEngine* engine = p->paintEngine();
    if (engine && engine->type() == QPaintEngine::Raster) {
        QPainter::CompositionMode old = p->compositionMode();
        p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        paint(p);
        p->setCompositionMode(old);
        return;
    }
    // The device cannot read back what it holds: the sheet under the rectangle is drawn again
    // into a picture, combined there, and the picture replaces that part of the sheet.
    const QTransform now = p->combinedTransform();
    QRect dev = now.mapRect(QRectF(rect)).toAlignedRect();
    // Clipped to the device so that a rectangle reaching off the sheet does not enlarge the
    // picture. Nothing left means nothing to draw.
    if (p->device()) dev &= QRect(0, 0, p->device()->width(), p->device()->height());
    if (dev.isEmpty()) return;
    double s = 1;
    const double pixels = static_cast<double>(dev.width()) * dev.height();
    // The root spreads the reduction over both sides: 64 Mi pixels against a limit of 16 Mi give
    // 0.5, half the width and half the height.
    if (pixels > kMaxComposePixels) s = std::sqrt(kMaxComposePixels / pixels);
    QImage img(std::max(1, static_cast<int>(std::ceil(dev.width() * s))),
               std::max(1, static_cast<int>(std::ceil(dev.height() * s))), QImage::Format_RGB32);
    if (img.isNull()) throw std::runtime_error("合成用のイメージを確保できません。");
    // White stands for bare paper; ANDed with white, a colour stays as it is.
    img.fill(Qt::white);
    // Moves the rectangle's corner to 0,0 first and scales after; the other order would shift by
    // unscaled units.
    const QTransform toImage = QTransform::fromTranslate(-dev.x(), -dev.y()) * QTransform::fromScale(s, s);
    {
        // Declared before the painter, so the painter closes first and the engine state returns
        // after it. The block ends before the picture is used.
        EngineSnapshot keep;
        QPainter ip(&img);
        ip.setRenderHints(p->renderHints());
        replayUpTo(ip, toImage);
        // The replay ran under the pages' own transforms; the paint itself uses the current one,
        // zoom and form included.
        ip.setWorldTransform(now * toImage);
        ip.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        paint(&ip);
    }
    p->save();
    p->setViewTransformEnabled(false);
    // dev is already in device coordinates, so view and world transforms must be out of the way. A
    // picture made smaller is stretched back to the full rectangle here.
    p->setWorldTransform(QTransform());
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QRectF(dev), img);
    p->restore();
}

int num(const PrintRecord& r, std::size_t i, int def = 0) { return FieldInt(text::trim(r.field(i)), def); }
std::string fld(const PrintRecord& r, std::size_t i) { return text::trim(r.field(i)); }

// Bounds of the numbers and texts a record brings, checked before any of them drives a loop, a
// font or a scaled position. A record beyond them is logged and not drawn, and the page goes on.
// No report comes near them:
// - positions, lengths, pen widths, margins and offsets (0.1 mm): 10 m either way, far beyond
//   the largest sheet; beyond it scaled positions leave the range of device coordinates;
// - font sizes (points): 1200, a character taller than the long side of A3 (420 mm);
// - "SLINE" counts: 1000 lines, each a "000" width left of the one before, more than any sheet
//   is wide at any size;
// - texts: 16 KiB, more than a whole A4 page of 8-point text.
constexpr std::int64_t kMaxLength = 100000;
constexpr std::int64_t kMaxFontPoints = 1200;
constexpr std::int64_t kMaxSlineCount = 1000;
constexpr std::size_t kMaxTextBytes = 16 * 1024;

enum class Bound { Length, Points, Count, Text };
struct FieldBound {
    std::size_t index;
    Bound bound;
};

// Lists which fields of a kind are bounded, by their index after the kind. A kind without a list
// answers null and passes unchecked. The lists are static, so the pointers stay valid for the run.
const std::vector<FieldBound>* recordBounds(const std::string& kind) {
    using B = Bound;
    static const std::vector<FieldBound> text{{0, B::Length}, {1, B::Length}, {2, B::Text}, {4, B::Points}, {9, B::Length}};
    // An "@" record carries no place of its own; the one from the form's definition is checked in
    // drawText.
    static const std::vector<FieldBound> at{{1, B::Text}, {2, B::Points}, {4, B::Length}};
    static const std::vector<FieldBound> memo{{0, B::Length}, {1, B::Length}, {2, B::Length}, {3, B::Length},
                                              {4, B::Text},   {5, B::Length}, {7, B::Points}};
    static const std::vector<FieldBound> two{{0, B::Length}, {1, B::Length}};
    static const std::vector<FieldBound> bp{{0, B::Length}, {1, B::Length}, {2, B::Length}};
    static const std::vector<FieldBound> four{{0, B::Length}, {1, B::Length}, {2, B::Length}, {3, B::Length}};
    static const std::vector<FieldBound> fourWidth{
        {0, B::Length}, {1, B::Length}, {2, B::Length}, {3, B::Length}, {4, B::Length}};
    static const std::vector<FieldBound> sline{{0, B::Length}, {1, B::Length}, {2, B::Length},
                                               {3, B::Count},  {4, B::Length}, {8, B::Points}};
    static const std::vector<FieldBound> rrect{{0, B::Length}, {1, B::Length}, {2, B::Length}, {3, B::Length},
                                               {4, B::Length}, {5, B::Length}, {6, B::Length}};
    static const std::vector<FieldBound> marumoji{{0, B::Length}, {1, B::Length}, {2, B::Length}, {3, B::Text}, {5, B::Points}};
    static const std::vector<FieldBound> chart{{1, B::Length}, {2, B::Length}, {3, B::Length}, {4, B::Length}};
    static const std::vector<FieldBound> form{{2, B::Length}, {3, B::Length}};
    static const std::vector<FieldBound> margin{{0, B::Length}};
    static const std::map<std::string, const std::vector<FieldBound>*> byKind{
        {"TEXT", &text},   {"NTEXT", &text},      {"UTEXT", &text},   {"VTEXT", &text}, {"@", &at},
        {"MEMO", &memo},   {"BP", &bp},           {"LINEB", &two},    {"LINE", &fourWidth},
        {"ELINE", &fourWidth}, {"BOX", &fourWidth}, {"SLINE", &sline}, {"RRECT", &rrect}, {"FRECT", &four},
        {"MARUMOJI", &marumoji}, {"CIRCLE", &fourWidth}, {"IMAGE", &four}, {"CHART", &chart}, {"FORM", &form},
        {"LEFTMARGIN", &margin}, {"TOPMARGIN", &margin}};
    auto it = byKind.find(kind);
    return it == byKind.end() ? nullptr : it->second;
}

// The text of a value beyond its bound, empty when it lies within.
std::string outOfBound(Bound b, std::int64_t v) {
    // The limit itself still passes: a length of 100000 gives an empty text, 100001 gives "100001
    // (±100000)". A count has no lower limit, since a negative one runs no loop.
    switch (b) {
        case Bound::Length:
            if (v < -kMaxLength || v > kMaxLength) return std::to_string(v) + " (±" + std::to_string(kMaxLength) + ")";
            break;
        case Bound::Points:
            if (v < -kMaxFontPoints || v > kMaxFontPoints) return std::to_string(v) + " (±" + std::to_string(kMaxFontPoints) + ")";
            break;
        case Bound::Count:
            if (v > kMaxSlineCount) return std::to_string(v) + " (" + std::to_string(kMaxSlineCount) + ")";
            break;
        case Bound::Text:
            if (v > static_cast<std::int64_t>(kMaxTextBytes))
                return std::to_string(v) + " バイト (" + std::to_string(kMaxTextBytes) + ")";
            break;
    }
    return {};
}

// Logs a value beyond its bound as "ImageOut.(<kind>):<what> <value> (<bound>) ..."; false then.
bool withinBound(const std::string& kind, const std::string& what, Bound b, std::int64_t v) {
    std::string over = outOfBound(b, v);
    if (over.empty()) return true;
    logEngine("ImageOut.(" + kind + "):" + what + " " + over + " が範囲を超えるため描画しません。");
    return false;
}

// Every bounded field of a record within its bound (each one beyond is logged).
bool recordWithinBounds(const PrintRecord& r) {
    const std::vector<FieldBound>* bounds = recordBounds(r.kind);
    if (!bounds) return true;
    // Stops at the first field beyond its bound, so a record gives at most one log line. Index 0
    // is logged as field 1.
    for (const FieldBound& f : *bounds) {
        const std::int64_t v = f.bound == Bound::Text ? static_cast<std::int64_t>(r.field(f.index).size()) : num(r, f.index);
        // the field's name is made only for the log: every record of every page passes here
        if (outOfBound(f.bound, v).empty()) continue;
        return withinBound(r.kind, "第" + std::to_string(f.index + 1) + "項目", f.bound, v);
    }
    return true;
}

// Draws the text kinds. An "@" record takes its place, font and colours from the form's
// definition, the others from their own fields; from there they share one path: set the font,
// measure, find the left edge, then spread or write the text. The font must be set before anything
// is measured.
void PageDraw::drawText(const PrintRecord& r) {
    bool at = r.kind == "@";
    int x = 0, y = 0, size = 10, align = 0, width = 0, center = 0, shift = 0;
    std::string txt, font, styleField;
    std::int32_t col = 0, bg = 1;
    if (!at) {
        x = num(r, 0);
        y = num(r, 1);
        txt = r.field(2);
        font = fld(r, 3);
        size = num(r, 4, 10);
        styleField = text::asciiUpper(fld(r, 5));
        col = color(fld(r, 6));
        bg = ResolveBackColor(fld(r, 7), K512Def);
        align = ParseAlignment(text::asciiUpper(fld(r, 8)));
        width = num(r, 9);
        center = num(r, 10);
    } else {
        std::string name = fld(r, 0);
        txt = r.field(1);
        size = num(r, 2);
        styleField = text::asciiUpper(fld(r, 3));
        shift = num(r, 4);
        int n = (set >= 0 && set < kFieldSets) ? FindDataField(set, name) : 0;
        // Entry 0 is the line pitch, so 0 means no such field and the record ends up with no text.
        if (n < 1 || n > 200) n = 0;
        if (n == 0) {
            txt.clear();
        } else {
            TDataField& f = DataFields[static_cast<std::size_t>(set)][static_cast<std::size_t>(n)];
            if (f.Name.empty() || (f.Once == 1 && f.Count > 0)) txt.clear();
            x = f.X;
            y = f.Y;
            font = f.FontName;
            col = f.Color;
            bg = f.BackColor;
            align = f.Alignment;
            width = f.Width;
            center = f.Center;
            // The record's own size and style win; 0 and an empty style fall back to the
            // definition.
            if (size == 0) size = f.FontSize;
            if (styleField.empty()) styleField = f.Style;
            // the form's definition brings these: bounded as a record's own fields are
            auto within = [&](const char* what, Bound b, std::int64_t v) {
                return outOfBound(b, v).empty() || withinBound("@", "項目 " + f.Name + " の" + what, b, v);
            };
            if (!within("X", Bound::Length, x) || !within("Y", Bound::Length, y) || !within("幅", Bound::Length, width) ||
                !within("文字サイズ", Bound::Points, size))
                return;
            int pitch = DataFields[static_cast<std::size_t>(set)][0].Width;
            // With a pitch above 0 successive values of a field run down the page: Y 500 and pitch
            // 60 put the third value, Count 2, at 620. An empty value counts too, so its row stays
            // blank instead of being taken by the next. The sum is made in 64 bits and held at the
            // page's bottom.
            if (pitch > 0) {
                const std::int64_t down = static_cast<std::int64_t>(f.Count) * pitch + f.Y;
                y = static_cast<int>(std::min<std::int64_t>(down, bottom));
                ++f.Count;
            }
        }
    }
    style = ParseStyle(styleField);
    face = resolveFace(font, p, target->printer);
    textHeight(size);
    applyFont();
    p->setPen(qcolor(col));
    // Raises the text by about half its height when it is centred on y: a height of 83 gives
    // 40.95, so 41.
    int c = center == 1 ? rnd(std::abs(height) * 0.5 - 0.55) : 0;
    QString s = QString::fromStdString(txt);
    QFontMetrics fm = p->fontMetrics();
    int A = sx(rnd(x * XS));
    // u becomes the left edge. With A 500 and a text 200 wide, centring gives 400 and right
    // alignment 300. A left-aligned text with the centre flag moves back by half its first
    // character.
    int u = A;
    // Only a centred or right-aligned text needs its width: measuring shapes the text once more.
    if (align == 1) u = A - rnd(advance(s) / 2.0);
    else if (align == 2) u = A - advance(s);
    else if (center == 1 && !s.isEmpty()) u = A - rnd(advance(s.left(1)) * 0.5);
    int X = sx(OX + MX) + u;
    int e = rnd(y * YS);
    if (s.isEmpty()) return;
    if (r.kind == "VTEXT") {
        int n = static_cast<int>(s.size());
        int h1 = std::max(1, std::abs(height));
        // The first character starts at y and the last ends about width below it: width 300, a
        // character of 35 and four characters give 265 / 3, so 88. One or two characters take the
        // other branch, which also avoids dividing by 0 for a single one.
        int step = n > 2 ? rnd((width - h1 / YS) / (n - 1)) : width - rnd(h1 / YS);
        if (step > 0) {
            for (int i = 0; i < n; ++i) {
                int yy = sy(rnd((y + i * step) * YS) + MY + OY - c);
                QString ch = s.mid(i, 1);
                // The long-vowel mark lies flat in horizontal text and needs an upright stroke in
                // a column.
                if (ch == QStringLiteral("ー")) ch = QStringLiteral("｜");
                out(X, yy, ch, bg);
            }
        } else {
            // No room to step down, so the text is written in one horizontal line.
            out(X, sy(e + OY + MY), s, bg);
        }
    } else if (r.kind == "UTEXT" || (at && width > 0)) {
        int n = static_cast<int>(s.size());
        std::size_t b = text::byteLength(txt);
        QString last = s.right(1);
        int d = text::byteLength(last.toStdString()) > 1 ? 1 : 0;
        // The step is the width of one byte, with a character of several bytes taking two steps.
        // Four characters of two bytes in a width of 400, the last one 40 wide: 360 / (8 - 1 - 1)
        // = 60, so they start at 0, 120, 240 and 360 and the last ends at 400.
        double step = (n >= 2 && static_cast<int>(b) - d - 1 > 0)
                          ? (width - fm.horizontalAdvance(last) / XS) / (static_cast<double>(b) - d - 1)
                          : 0;
        // A field value whose first character is wider than a step is set one point smaller, once;
        // the step stays as computed.
        if (at && n >= 2 && fm.horizontalAdvance(s.left(1)) / XS > step) {
            --size;
            if (size > 0) {
                height = -mulDiv(size, dpi, 72);
                applyFont();
            }
        }
        if (n >= 2 && step > 0) {
            // Kept as a fraction and rounded at each character, so rounding errors do not add up
            // along the text.
            double pos = x;
            for (int i = 0; i < n; ++i) {
                QString ch = s.mid(i, 1);
                out(sx(rnd(pos * XS) + OX + MX), sy(e + OY + MY - c), ch, bg);
                pos += text::byteLength(ch.toStdString()) > 1 ? 2 * step : step;
            }
        } else {
            out(X, sy(e + OY + MY), s, bg);
        }
    } else {
        if (style.doubleUnderline) {
            // the second underline, 0.4 mm below the first
            int yy = sy(rnd(YS * 4) + e + OY + MY);
            // Spaces in the underlined font draw nothing but the line: one per byte of the text,
            // at least 1 and at most 126.
            out(sx(OX + u + MX), yy, QString(static_cast<int>(std::clamp<std::size_t>(text::byteLength(txt), 1, 126)), ' '));
        }
        // Tabs part the text into lines one character height apart. A negative shift raises the
        // whole block: -20 with YS 2.362 is 47 units up. Texts without a tab ignore it.
        if (s.contains('\t')) {
            int lh = std::max(1, std::abs(height));
            if (shift < 0) e += rnd(shift * YS);
            QStringList parts = s.split('\t');
            for (int k = 0; k < parts.size(); ++k) out(X, sy(e + OY + MY + k * lh - c), parts[k], bg);
        } else {
            out(X, sy(e + OY + MY - c), s, bg);
        }
    }
    // Style, font and pen go back to plain, so that this text's looks do not pass to the next
    // record.
    style = TextStyle{};
    applyFont();
    p->setPen(Qt::black);
}

// Draws a box of wrapped text. The lines are cut to the box's width with the font already set, and
// those that would not fit its height are dropped.
void PageDraw::drawMemo(const PrintRecord& r) {
    int x1 = num(r, 0), y1 = num(r, 1), x2 = num(r, 2), y2 = num(r, 3);
    QString s = QString::fromStdString(r.field(4));
    int frame = num(r, 5);
    face = resolveFace(fld(r, 6), p, target->printer);
    style = ParseStyle(text::asciiUpper(fld(r, 8)));
    height = -mulDiv(num(r, 7, 10), dpi, 72);
    applyFont();
    std::int32_t col = color(fld(r, 9));
    QPen pen(qcolor(col));
    pen.setWidth(std::max(0, rnd(frame * XS)));
    p->setPen(pen);
    // The white fill covers what lies under the box. A negative frame leaves out box and fill
    // together, while 0 still draws a hairline.
    p->setBrush(Qt::white);
    if (frame >= 0)
        p->drawRect(QRect(QPoint(OX + rnd(x1 * XS) + MX - 5, rnd(y1 * YS) + OY + MY - 5),
                          QPoint(OX + rnd(x2 * XS) + MX + 5, OY + rnd(y2 * YS) + MY + 5)));
    p->setBrush(Qt::NoBrush);
    QFontMetrics fm = p->fontMetrics();
    int w = rnd(x2 * XS) - rnd(x1 * XS);
    QStringList pieces;
    // Each piece is the longest run of characters that fits (at least one): found by doubling and
    // halving its length, so that a long line costs its length times a logarithm, not its square.
    auto fits = [&](const QString& l, qsizetype from, qsizetype len) { return fm.horizontalAdvance(l.mid(from, len)) <= w; };
    // An empty line is kept as an empty piece and so takes up its row.
    for (const QString& l : s.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (l.isEmpty()) {
            pieces << l;
            continue;
        }
        // Traced with 10 characters left of which 7 fit: 2 and 4 fit, 8 does not, then halving
        // tries 6 and 7 and stops with lo at 7.
        for (qsizetype from = 0; from < l.size();) {
            const qsizetype rest = l.size() - from;
            qsizetype lo = 1, hi = 2;  // lo is taken; hi, when within rest, does not fit
            while (hi <= rest && fits(l, from, hi)) lo = hi, hi *= 2;
            // rest + 1 stands for a length that cannot be taken, so a line that fits whole ends
            // with lo at rest.
            hi = std::min(hi, rest + 1);
            while (hi - lo > 1) {
                const qsizetype mid = lo + (hi - lo) / 2;
                (fits(l, from, mid) ? lo : hi) = mid;
            }
            pieces << l.mid(from, lo);
            // lo is at least 1, so the loop moves on even when a single character is wider than
            // the box.
            from += lo;
        }
    }
    int lh = std::max(1, std::abs(height));
    // A line must start above the box's bottom less one line height. Top 100, bottom 400 and
    // height 83 give 317: lines at 100, 183 and 266 are drawn, and the one at 349 ends the loop.
    int Yb = rnd(y2 * YS) - lh;
    for (int k = 0; k < pieces.size(); ++k) {
        if (rnd(y1 * YS) + k * lh >= Yb) break;
        out(sx(OX + rnd(x1 * XS) + MX), sy(OY + rnd(y1 * YS) + k * lh + MY), pieces[k]);
    }
    style = TextStyle{};
    applyFont();
    p->setPen(Qt::black);
}

// Stretches a picture to the record's rectangle, whatever its own proportions. A missing file is
// passed over without a log line; a JPEG that cannot be decoded is logged.
void PageDraw::drawImage(const PrintRecord& r) {
    QRect rect(P(num(r, 0), num(r, 1)), P(num(r, 2), num(r, 3)));
    std::string file = fld(r, 4);
    int mode = num(r, 5);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(fs::path(file), ec)) return;
    // The extension chooses the decoder, in either case of letters; the file's content is not
    // looked at for that.
    std::string ext = text::asciiUpper(fs::path(file).extension().string());
    QImage img;
    if (ext == ".BMP") {
        img.load(QString::fromStdString(file));
    } else if (ext == ".JPG") {
        std::string err;
        bool tooLarge = false;
        img = DecodeJpeg(file, target->printer, err, &tooLarge);
        if (img.isNull()) {
            if (tooLarge) logEngine(file + " [BMP]メモリー不足です。 GlobalAlloc[ " + err + " ]");
            else logEngine(file + " ビットマップイメージの取得ができない　GETDIB()");
            return;
        }
    } else {
        return;  // metafiles have no renderer here
    }
    if (img.isNull()) return;
    // The corners may come in any order; normalizing gives a positive size.
    const QRect dest = rect.normalized();
    // Combined by AND, the picture's white parts let the sheet show through.
    if (mode != 0) andCombine(dest, [&](QPainter* q) { q->drawImage(dest, img); });
    else p->drawImage(dest, img);
}

// Draws another file as a page inside this one. The checks come first, so a form that is refused
// changes neither the field sets nor the stack.
void PageDraw::drawForm(const PrintRecord& r) {
    // With forms switched off the printer gets nothing, while a screen target goes on and shows
    // the form in the colours formGrey selects.
    if (!K512Def.PrintFom && target->printer) return;
    std::string file = fld(r, 0);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(fs::path(file), ec)) return;
    int x = num(r, 2), y = num(r, 3);
    // a form that names itself, directly or through others, would be drawn without end
    const std::string key = formKey(file);
    if (std::find(g_formStack.begin(), g_formStack.end(), key) != g_formStack.end()) {
        logEngine("ImageOut.(FORM):" + file + " は描画中の帳票のため描画しません。");
        return;
    }
    // Counts this page and those around it: 1 on an outermost page, 2 inside its form.
    int depth = 1;
    for (const PageDraw* q = parent; q; q = q->parent) ++depth;
    if (depth > kMaxFormDepth) {
        logEngine("ImageOut.(FORM):" + file + " は帳票の入れ子が" + std::to_string(kMaxFormDepth) +
                  "段を超えるため描画しません。");
        return;
    }
    // opened first: a form that cannot be read is skipped before its definitions replace the page's
    PrintTextFile sub;
    if (!OpenPrintFile(sub, file)) return;
    // Replaces the sets of the whole engine, not just of this form. The offsets go into the
    // definitions because the enclosing page's "@" records find their places there, and that
    // page's origin does not move with the form. A failed reading raises, and the enclosing page's
    // handler skips the rest of that page.
    if (text::asciiUpper(fld(r, 1)) == "TRUE") {
        ReadFormVersion(file);
        HensuuYomikomi(file, x, y);
    }
    g_formStack.push_back(key);
    // Takes the form off the stack however the scope is left; an entry left behind would have the
    // next use of the same form refused.
    struct Pop {
        ~Pop() { g_formStack.pop_back(); }
    } pop;
    p->save();
    // The nested page uses field set 0 and a PageDraw of its own, so its "BP" records do not move
    // this page's origin.
    drawPageImpl("SUBFORM", sub, *target, dpi, XS, YS, zoom, even, 0, rnd(x * XS), rnd(y * YS), this);
    p->restore();
}

// Sends a record to its drawing by kind; a kind not listed draws nothing. Bounds are not checked
// here: runLines must have passed the record first.
void PageDraw::drawRecord(const PrintRecord& r, const std::string& line) {
    const std::string& k = r.kind;
    (void)line;
    if (k == "LEFTMARGIN" || k == "TOPMARGIN") {
        // handled by the caller, which knows the page's starting offsets
    } else if (k == "MESSAGE") {
        // Taken for the printer alone, since a preview has no use for overwriting it.
        if (target->printer) PrintMessageText = r.field(0);
    } else if (k == "FORM") {
        drawForm(r);
    } else if (k == "TEXT" || k == "NTEXT" || k == "UTEXT" || k == "VTEXT" || k == "@") {
        drawText(r);
    } else if (k == "MEMO") {
        drawMemo(r);
    } else if (k == "BP") {
        // Replaces the origin rather than adding to it, so a "BP" in a nested form drops the
        // form's own offset too. Records after it are placed from here.
        OX = rnd(num(r, 0) * XS);
        OY = rnd(num(r, 1) * YS);
        setPen(num(r, 2) * XS, num(r, 3), color(fld(r, 4)));
        penPos = P(0, 0);
    } else if (k == "LINEB") {
        // Draws on from where the last line ended, with the pen the records before it left; "BP"
        // sets both up.
        QPoint to = P(num(r, 0), num(r, 1));
        p->drawLine(penPos, QPointF(to));
        penPos = to;
    } else if (k == "LINE" || k == "ELINE" || k == "BOX") {
        int w = num(r, 4, 1);
        // "ELINE" gives its width in tenths: 5 with XS 2.362 is a pen of 1, where "LINE" would get
        // 12.
        double pw = k == "ELINE" ? w * 0.1 * XS : w * XS;
        setPen(pw, num(r, 5), color(fld(r, 6)));
        QPoint a = P(num(r, 0), num(r, 1)), b = P(num(r, 2), num(r, 3));
        if (k == "BOX") {
            // Opaque mode fills the gaps of hatching and dashes with the background colour. It
            // stays on until a "LINE" or "ELINE" turns it off.
            p->setBackgroundMode(Qt::OpaqueMode);
            p->setBrush(QBrush(qcolor(color(fld(r, 7))), brushStyle(num(r, 8))));
            p->drawRect(QRect(a, b).normalized());
            p->setBrush(Qt::NoBrush);
        } else {
            p->setBackgroundMode(Qt::TransparentMode);
            p->drawLine(a, b);
        }
        penPos = b;
    } else if (k == "SLINE") {
        // Draws count upright rules leftwards from x, one "000" width apart. With that width at 60
        // they stand 61, 121 and 181 units left of x. The font is set first because the width is
        // measured in it.
        int x = num(r, 0), y1 = num(r, 1), y2 = num(r, 2), count = num(r, 3);
        setPen(num(r, 4) * XS, num(r, 5), color(fld(r, 6)));
        face = resolveFace(fld(r, 7), p, target->printer);
        style = TextStyle{};
        height = -mulDiv(num(r, 8, 10), dpi, 72);
        applyFont();
        int w000 = p->fontMetrics().horizontalAdvance(QStringLiteral("000"));
        for (int i = 1; i <= count; ++i) {
            int d = i * w000 + 1;
            int X = sx(rnd(x * XS) + MX + OX - d);
            p->drawLine(QPoint(X, P(0, y1).y()), QPoint(X, P(0, y2).y()));
        }
    } else if (k == "RRECT") {
        setPen(num(r, 6) * XS, num(r, 7), color(fld(r, 8)));
        // The fill colour is resolved without the form grey, unlike the border; "CIRCLE" does the
        // same and "BOX" does not.
        p->setBrush(QBrush(qcolor(ResolveColor(fld(r, 9), K512Def)), brushStyle(num(r, 10))));
        // The record gives the full size of the corner curve and Qt wants the radius, hence the
        // halves.
        p->drawRoundedRect(QRect(P(num(r, 0), num(r, 1)), P(num(r, 2), num(r, 3))).normalized(),
                           sx(rnd(num(r, 4) * XS) + 1) / 2.0, sy(rnd(num(r, 5) * YS) + 1) / 2.0);
        p->setBrush(Qt::NoBrush);
    } else if (k == "FRECT") {
        int mode = num(r, 5);
        QRect rect = QRect(P(num(r, 0), num(r, 1)), P(num(r, 2), num(r, 3))).normalized();
        QColor c = qcolor(color(fld(r, 4)));
        // Mode 1 does nothing here because runLines has painted it already; painting it again
        // would cover what was drawn since.
        if (mode == 0) {
            p->fillRect(rect, c);
        } else if (mode == 2) {
            andCombine(rect, [&](QPainter* q) { q->fillRect(rect, c); });
        }
    } else if (k == "MARUMOJI") {
        int x = num(r, 0), y = num(r, 1), dia = num(r, 2);
        QString s = QString::fromStdString(r.field(3));
        face = resolveFace(fld(r, 4), p, target->printer);
        std::string st = text::asciiUpper(fld(r, 6));
        style = ParseStyle(st);
        height = -mulDiv(num(r, 5, 10), dpi, 72);
        applyFont();
        std::int32_t col = color(fld(r, 7));
        QPen pen(qcolor(col));
        pen.setWidth(rnd((st == "B" ? 2 : 1) * XS));
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // The radius comes from YS for both directions, so the ring stays round before the ratio.
        // Ring and text share the centre x,y: the text starts half its width to the left and half
        // its height above.
        int rr = rnd(dia * 0.5 * YS);
        if (!s.isEmpty()) {
            int u = rnd(x * XS) - rnd(advance(s) / 2.0);
            out(sx(OX + u + MX), sy(rnd(y * YS) + OY + MY - rnd(std::abs(height) * 0.5)), s);
        }
        int cx = OX + rnd(x * XS) + MX, cy = rnd(y * YS) + OY + MY;
        p->drawEllipse(QRect(QPoint(sx(cx - rr), sy(cy - rr)), QPoint(sx(cx + rr), sy(cy + rr))));
        style = TextStyle{};
        applyFont();
        p->setPen(Qt::black);
    } else if (k == "CIRCLE") {
        setPen(num(r, 4) * XS, num(r, 5), color(fld(r, 6)));
        p->setBrush(QBrush(qcolor(ResolveColor(fld(r, 7), K512Def)), brushStyle(num(r, 8))));
        p->drawEllipse(QRect(P(num(r, 0), num(r, 1)), P(num(r, 2), num(r, 3))).normalized());
        p->setBrush(Qt::NoBrush);
    } else if (k == "IMAGE") {
        drawImage(r);
    } else if (k == "CHART") {
        if (!ChartFileOk(fld(r, 0))) return;
        auto z = [&](int v, double s) { return rnd(v * s * zoom * 0.1); };
        QRect rect(QPoint(sx(z(num(r, 1), XS) + MX + OX), sy(z(num(r, 2), YS) + MY + OY)),
                   QPoint(sx(z(num(r, 3), XS) + MX + OX), sy(z(num(r, 4), YS) + MY + OY)));
        PaintChart(p, rect, num(r, 5));
    }
}

// Draws the first end lines of a page. Answers false when an "E" record was among them, true when
// the lines ran out without one. currentKind names the record at work, so that a caller catching
// an exception can log it. The zoom stays on the painter, and callers save and restore around the
// call.
bool runLines(PageDraw& d, const std::vector<std::string>& lines, std::size_t end, std::string& currentKind) {
    QPainter* p = d.p;
    bool result = true;
    // Tenths: 10 is full size, 15 one and a half.
    p->scale(d.zoom / 10.0, d.zoom / 10.0);
    d.penPos = QPointF(d.originX, d.originY);
    // pre-pass: filled rectangles of mode 1 lie under everything else
    for (const std::string& l : lines) {
        // Looks at the whole page, not just the first end lines, so a replay gets the same
        // underlay the page had. Margin records have not run yet, so these rectangles use the
        // page's starting margins.
        if (RecordKind(l) != "FRECT") continue;
        PrintRecord r = SplitRecord(l);
        if (num(r, 5) == 1) {
            currentKind = r.kind;
            // logged when the main pass meets it
            ++g_quiet;
            const bool within = recordWithinBounds(r);
            --g_quiet;
            if (!within) continue;
            QRect rect = QRect(d.P(num(r, 0), num(r, 1)), d.P(num(r, 2), num(r, 3))).normalized();
            p->fillRect(rect, qcolor(d.color(fld(r, 4))));
        }
    }
    d.margins();
    for (std::size_t i = 0; i < end; ++i) {
        const std::string& l = lines[i];
        // A leading asterisk makes the line a comment.
        if (!l.empty() && l[0] == '*') continue;
        PrintRecord r = SplitRecord(l);
        currentKind = r.kind;
        // Set before the record is drawn: andCombine replays the lines in front of this index.
        d.current = i;
        if (!recordWithinBounds(r)) continue;
        if (r.kind == "E") {
            result = false;
        } else if (r.kind == "LEFTMARGIN" || r.kind == "TOPMARGIN") {
            int n = num(r, 0);
            // Counts from the page's starting margin, so records do not add up: with 50 at the
            // start, 20 gives 70 and a later 30 gives 80. A 0 changes nothing and does not return
            // to the start.
            if (n != 0) {
                (r.kind == "LEFTMARGIN" ? PageLeft : PageTop) = n + (r.kind == "LEFTMARGIN" ? d.startLeft : d.startTop);
                d.margins();
            }
        } else {
            d.drawRecord(r, l);
        }
    }
    return result;
}

// Reads one page, draws it and puts the margins back. Outermost pages also go onto the target's
// sheet for later replays. An exception while reading or drawing lines is logged and ends this
// page only; a page number out of range is raised to the caller.
bool drawPageImpl(const std::string& kind, PrintTextFile& file, const DrawTarget& target, int dpi, double XS,
                  double YS, int zoom, bool evenSheet, int fieldSet, int originX, int originY, const PageDraw* parent) {
    PageDraw d;
    PrintMessageText.clear();
    initDraw(d, kind, target, dpi, XS, YS, zoom, evenSheet, fieldSet, originX, originY);
    d.parent = parent;
    const std::int32_t startLeft = d.startLeft, startTop = d.startTop;
    if (fieldSet >= 0 && fieldSet < kFieldSets) ResetFieldCounts(fieldSet);

    const bool numbered = kind == "DAT" && K512Def.PageBango.Switch &&
                          (K512Def.PageBango.MarkerCount == 1 || K512Def.PageBango.MarkerCount == 2);
    // the job and the preview count the pages first; a page without an entry is the caller's fault
    if (numbered && (CurPageNo < 1 || CurPageNo > static_cast<int>(PageNoList.size())))
        throw std::out_of_range("PageNoList index out of bounds (" + std::to_string(CurPageNo - 1) + ")");
    // the page's own file counts as being drawn, so that a form naming itself is refused at once
    bool pushed = false;
    if (!parent) {
        const std::string& own = kind == "FOM" ? FormFileName : kind == "DAT" ? DataFileName : std::string();
        if (!own.empty()) {
            g_formStack.push_back(formKey(own));
            pushed = true;
        }
    }
    bool result = true;
    std::string currentKind;
    QPainter* p = target.painter;
    p->save();
    // Taken after the save and before runLines scales, as replayLines applies the zoom itself.
    d.base = p->combinedTransform();
    // Declared outside the try block so that the lines read before a failure still reach the
    // sheet.
    std::vector<std::string> lines;
    try {
        if (numbered) {
            std::optional<std::int32_t> n = ParsePrintInt(PageNoList[static_cast<std::size_t>(CurPageNo - 1)]);
            if (n && *n != 0) {
                // One marker gets the page's number, two get the number and the count of numbered
                // pages, such as 3 and 12.
                std::vector<int> args{*n};
                if (K512Def.PageBango.MarkerCount == 2) args.push_back(NumberedPageCount);
                std::string t = FormatIntegers(K512Def.PageBango.Format, args).value_or("");
                char buf[1024];
                // The number becomes an ordinary "TEXT" record placed first. The "*AUTO*" mark
                // sits in a field drawText does not read and serves the test for empty pages
                // below. Output beyond the buffer is cut, not written past it.
                std::snprintf(buf, sizeof buf, "TEXT;%d;%d;%s;%s;%d;%s;%s;%s;%d;0;0;%s", K512Def.PageBango.Left,
                              K512Def.PageBango.Top, t.c_str(), K512Def.PageBango.FontName.c_str(),
                              K512Def.PageBango.FontSize, "", "黒", "OFF", K512Def.PageBango.Alignment, "*AUTO*");
                lines.push_back(buf);
            } else {
                // "0" marks a page without a number; the comment line holds the first place in its
                // stead.
                lines.push_back("*");
            }
        }
        // Reads up to and including the "E" line and leaves the file there, so the next call on it
        // gets the next page.
        while (!file.eof()) {
            std::string l = PrepareRecordLine(file.readLine());
            bool end = RecordKind(l) == "E";
            lines.push_back(std::move(l));
            if (end) break;
        }
        // A page holding nothing but its number, or besides it a single "ORIENTATION" or "LINE"
        // line, turns the number into a comment and stays blank.
        if (kind == "DAT" && K512Def.PageBango.Switch && lines.size() < 3) {
            auto has = [](const std::string& s, const char* w) { return s.find(w) != std::string::npos; };
            if ((lines.size() == 1 && has(lines[0], "*AUTO*")) ||
                (lines.size() == 2 && (has(lines[1], "ORIENTATION") || has(lines[1], "LINE")) && has(lines[0], "*AUTO*")))
                lines[0] = "*" + lines[0];
        }
        d.lines = &lines;
        result = runLines(d, lines, lines.size(), currentKind);
    } catch (const std::exception& e) {
        // the rest of the page is skipped
        logEngine("ImageOut.(" + currentKind + "):" + e.what());
    }
    p->restore();
    if (pushed) g_formStack.pop_back();
    // Margin records act on globals; without this the next page would start from this page's
    // margins.
    PageLeft = startLeft;
    PageTop = startTop;
    // Nested forms are not stored: the replay meets their "FORM" record and draws them again. The
    // lines can be moved since drawing is over.
    if (!parent && target.sheet)
        target.sheet->push_back(SheetPage{kind, std::move(lines), dpi, XS, YS, zoom, evenSheet, fieldSet, originX,
                                          originY, startLeft, startTop, d.base});
    return result;
}

}  // namespace

bool DrawPage(const std::string& kind, PrintTextFile& file, const DrawTarget& target, int dpi, double XS, double YS,
              int zoom, bool evenSheet, int fieldSet, int originX, int originY) {
    return drawPageImpl(kind, file, target, dpi, XS, YS, zoom, evenSheet, fieldSet, originX, originY, nullptr);
}

// Counts one page more than there are page-end lines, so two of them make 3. A file that cannot be
// opened counts as 1, which keeps the answer above 0 for the division in ComputePageTotals. With
// numbering it also fills PageNoList and NumberedPageCount.
int CountPages(const std::string& fileName, bool numbering) {
    PrintTextFile f;
    if (!OpenPrintFile(f, fileName)) return 1;
    if (numbering) PageNoList.clear();
    int pages = 1;
    int numbered = 0;
    std::vector<std::string> page;
    auto closePage = [&] {
        if (!numbering) return;
        if (!K512Def.PageBango.Switch) return;
        // A blank page gets "0" and uses up no number: filled, blank, filled gives "1", "0", "2"
        // and a count of 2.
        bool empty = page.empty() ||
                     (page.size() == 1 && (page[0].find("ORIENTATION") != std::string::npos ||
                                           page[0].find("LINE") != std::string::npos));
        PageNoList.push_back(empty ? "0" : std::to_string(++numbered));
        page.clear();
    };
    while (!f.eof()) {
        std::string l = f.readLine();
        if (IsPageEndLine(l)) {
            ++pages;
            closePage();
        } else if (numbering && K512Def.PageBango.Switch) {
            page.push_back(l);
        }
    }
    if (numbering) {
        // The last page has no end line after it and is closed here. With page numbers switched
        // off the list holds a single "0".
        if (K512Def.PageBango.Switch) closePage();
        else PageNoList.push_back("0");
        NumberedPageCount = numbered;
    }
    return pages;
}

int ComputePageTotals() {
    int F = CountPages(FormFileName, false);
    int D = CountPages(DataFileName, true);
    int result;
    if (F < D) {
        // A shorter form file is repeated under the data, and the preview runs to a whole number
        // of rounds. 2 form pages and 5 data pages give a result of 2 and a preview of 2 + 5 - 1 =
        // 6.
        result = D / F;
        PreviewPageCount = D % F == 0 ? D : F + D - (D % F);
    } else {
        result = D;
        PreviewPageCount = F;
    }
    PreviewPage = 1;
    return result;
}

// Reads forward from the top until page n is next; false when the file ends first. With wrap the
// end of the file counts as a page end and reading restarts, so page 3 of a two-page form is its
// first page again.
bool SeekPage(PrintTextFile& file, int n, bool wrap) {
    int count = 1;
    while (count < n && !file.eof()) {
        std::string l = file.readLine();
        // Tested before the page-end line, so a file closing with one counts it once.
        if (file.eof() && wrap) {
            file.rewind();
            ++count;
        } else if (IsPageEndLine(l)) {
            ++count;
        }
    }
    return count >= n;
}

// Answers one entry per page as decimal text. An "ORIENTATION" record holds for its own page,
// after which the default returns. A file that cannot be opened gives an empty list.
std::vector<std::string> ReadOrientations(const std::string& fileName, int defaultOrientation) {
    std::vector<std::string> out;
    PrintTextFile f;
    if (!OpenPrintFile(f, fileName)) return out;
    int cur = defaultOrientation;
    while (!f.eof()) {
        std::string l = f.readLine();
        if (!l.empty() && l[0] == '*') continue;
        const std::string prepared = PrepareRecordLine(l);
        const std::string kind = RecordKind(prepared);
        if (kind == "ORIENTATION") {
            cur = FieldInt(text::trim(SplitRecord(prepared).field(0)), defaultOrientation);
        } else if (kind == "E") {
            out.push_back(std::to_string(cur));
            cur = defaultOrientation;
        }
    }
    // The page after the last "E" has no end line of its own.
    out.push_back(std::to_string(cur));
    return out;
}

// Whole millimetres for the listed paper numbers. Any other number asks the device and sets
// PaperMode to 2 as a side effect, which initDraw can trigger as well.
void GetPaperSizeMM(int paperNumber, int& width, int& height) {
    switch (paperNumber) {
        case 8: width = 297, height = 420; return;
        case 9: width = 210, height = 297; return;
        case 11: width = 148, height = 210; return;
        case 12: width = 250, height = 354; return;
        case 13: width = 182, height = 257; return;
        case 16: width = 254, height = 356; return;
        case 17: width = 280, height = 432; return;
        case 44: width = 229, height = 280; return;
        case 45: width = 254, height = 280; return;
        case 46: width = 381, height = 280; return;
        case 90: width = 305, height = 280; return;
        default: break;
    }
    PaperMode = 2;
    double w = 0, h = 0;
    PrintableSizeMM(w, h);
    width = static_cast<int>(std::lround(w));
    // The device answers the printable height, so 20 mm are added: 277 becomes 297.
    height = static_cast<int>(std::lround(h)) + 20;
}

// Equal papers take the configured ratios, known pairs the table's. A pair in neither leaves the
// ratios of the previous call in force.
void UpdatePaperRatio() {
    int printer = PrinterPaper();
    int layout = K512Def.PaperSize;
    if (printer == layout) {
        VRatio = K512Def.VRatio;
        HRatio = K512Def.HRatio;
        return;
    }
    // Layout paper, printer paper, then the two ratios: layout 8 on paper 9 is 297 mm for 420, or
    // 707 thousandths.
    struct R { int l, p; double v, h; };
    static const R table[] = {{8, 9, 707, 707},    {8, 12, 843, 842},   {9, 11, 707, 705},  {9, 13, 865, 867},
                              {12, 13, 726, 728},  {12, 9, 839, 840},   {13, 9, 1156, 1154}, {9, 12, 1192, 1190},
                              {9, 8, 1414, 1414},  {12, 8, 1186, 1188}};
    for (const R& r : table)
        if (r.l == layout && r.p == printer) {
            VRatio = r.v;
            HRatio = r.h;
            return;
        }
}

// Does nothing when the engine is ready. A failure is logged and leaves EngineReady false, so a
// later call tries again. Qt's font database needs the GUI application object to exist first.
void ImageOutStart() {
    if (EngineReady) return;
    try {
        PaperMode = 0;
        CurPageNo = NumberedPageCount = PreviewPageCount = PreviewPage = 1;
        PageNoList.clear();
        FontsShiftJis.clear();
        FontsSymbol.clear();
        FontsEastEurope.clear();
        FontsOem.clear();
        FontsAll.clear();
        auto add = [](std::vector<std::string>& list, const QStringList& fams) {
            for (const QString& f : fams) {
                std::string s = f.toStdString();
                // Compares with the entry before alone, so it drops repeats that stand side by
                // side.
                if (list.empty() || !text::equalsNoCase(list.back(), s)) list.push_back(s);
            }
        };
        add(FontsShiftJis, QFontDatabase::families(QFontDatabase::Japanese));
        add(FontsSymbol, QFontDatabase::families(QFontDatabase::Symbol));
        add(FontsEastEurope, QFontDatabase::families(QFontDatabase::Latin));
        add(FontsAll, QFontDatabase::families());
        // A printer left by an earlier attempt is kept. It belongs to the engine until
        // ImageOutDone deletes it.
        if (!VdbPrinter) VdbPrinter = new TVDBPrint();
        VdbPrinter->SetTTOption(2);
        EngineReady = true;
    } catch (const std::exception& e) {
        WriteErrorLog("ImageOut.Start", e.what());
        EngineReady = false;
    }
}

void ImageOutDone() {
    delete VdbPrinter;
    // Cleared so that a new ImageOutStart creates a printer instead of using the deleted one.
    VdbPrinter = nullptr;
    PageNoList.clear();
    FontsShiftJis.clear();
    FontsSymbol.clear();
    FontsEastEurope.clear();
    FontsOem.clear();
    FontsAll.clear();
    EngineReady = false;
}
