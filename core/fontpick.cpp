#include "core/fontpick.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <array>

namespace {

struct StandIn {
    const char* windowsName;
    const char* family;
};

// The Windows Japanese faces that the accounting programs offer, with their stand-ins.
constexpr std::array<StandIn, 10> kStandIns{{
    {"ＭＳ ゴシック", "Noto Sans CJK JP"},
    {"ＭＳ Ｐゴシック", "Noto Sans CJK JP"},
    {"MS UI Gothic", "Noto Sans CJK JP"},
    {"メイリオ", "Noto Sans CJK JP"},
    {"Meiryo UI", "Noto Sans CJK JP"},
    {"游ゴシック", "Noto Sans CJK JP"},
    {"ＭＳ 明朝", "Noto Serif CJK JP"},
    {"ＭＳ Ｐ明朝", "Noto Serif CJK JP"},
    {"游明朝", "Noto Serif CJK JP"},
    {"HG明朝E", "Noto Serif CJK JP"},
}};

bool installed(const QStringList& families, const QString& name) {
    return families.contains(name, Qt::CaseInsensitive);
}

}  // namespace

std::string InstalledScreenFont(const std::string& fontName) {
    if (fontName.empty() || !QGuiApplication::instance()) return {};
    const QStringList families = QFontDatabase::families();
    const QString name = QString::fromStdString(fontName);
    if (installed(families, name)) return fontName;
    for (const StandIn& s : kStandIns) {
        // Letter case is ignored, width is not: "meiryo ui" finds its row, while "MS 明朝" typed in
        // half-width letters misses "ＭＳ 明朝".
        if (name.compare(QString::fromUtf8(s.windowsName), Qt::CaseInsensitive) == 0 &&
            installed(families, QString::fromUtf8(s.family)))
            return s.family;
    }
    return {};
}
