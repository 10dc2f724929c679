#include "controls/memolines.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace controls {

int MemoHeightForLines(const QPlainTextEdit* memo, int lines) {
    // A line of Japanese text can stand taller than the font's own spacing: the kana and kanji
    // may come from a fallback face. The line is measured as the memo lays it out.
    QTextLayout sample(QStringLiteral("漢字かなカナAg"), memo->font());
    sample.beginLayout();
    const QTextLine line = sample.createLine();
    sample.endLayout();
    const qreal lineHeight = std::max<qreal>(line.height(), QFontMetrics(memo->font()).lineSpacing());
    const QMargins margins = memo->contentsMargins();
    const int frame = std::max(2 * memo->frameWidth(), margins.top() + margins.bottom());
    const int document = static_cast<int>(std::ceil(2 * memo->document()->documentMargin()));
    // One pixel more than the sum: the layout rounds each line's position.
    return static_cast<int>(std::ceil(lines * lineHeight)) + document + frame + 1;
}

}  // namespace controls
