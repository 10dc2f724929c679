#pragma once
// The height of a read-only memo that shows a number of whole lines of its font, as the hint
// memos of the screens do.
class QPlainTextEdit;

namespace controls {

// Lines of the memo's font, its document margins, frame and contents margins.
int MemoHeightForLines(const QPlainTextEdit* memo, int lines);
// Gives the memo the fixed height of the lines now and again whenever its font changes (a form
// takes the operator's font when it is first shown).
void KeepMemoLines(QPlainTextEdit* memo, int lines);

}  // namespace controls
