#include "controls/memolines.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace controls {

namespace {

class MemoLinesKeeper : public QObject {
public:
    MemoLinesKeeper(QPlainTextEdit* memo, int lines) : QObject(memo), m_memo(memo), m_lines(lines) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_memo && event->type() == QEvent::FontChange)
            m_memo->setFixedHeight(MemoHeightForLines(m_memo, m_lines));
        return false;
    }

private:
    QPlainTextEdit* m_memo;
    int m_lines;
};

}  // namespace

void KeepMemoLines(QPlainTextEdit* memo, int lines) {
    memo->setFixedHeight(MemoHeightForLines(memo, lines));
    memo->installEventFilter(new MemoLinesKeeper(memo, lines));
}

int MemoHeightForLines(const QPlainTextEdit* memo, int lines) {
    // A line of Japanese text can stand taller than the font's own spacing: the kana and kanji
    // may come from a fallback face, and the half-width kana and the full-width signs of the
    // hints from yet another. The line is measured as the memo lays it out, with one character
    // of every kind the texts use.
    QTextLayout sample(QStringLiteral("漢字かなカナｶﾅﾃﾞｰﾀ［］「」（）｜：、。Ｆ１２Agjy09|()[]"), memo->font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);  // as the memo's own layout takes its lines
    sample.endLayout();
    const qreal lineHeight = std::max<qreal>(line.height(), QFontMetrics(memo->font()).lineSpacing());
    const QMargins margins = memo->contentsMargins();
    const int frame = std::max(2 * memo->frameWidth(), margins.top() + margins.bottom());
    const int document = static_cast<int>(std::ceil(2 * memo->document()->documentMargin()));
    // One pixel more than the sum: the layout rounds each line's position.
    return static_cast<int>(std::ceil(lines * lineHeight)) + document + frame + 1;
}

}  // namespace controls
