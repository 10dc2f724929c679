#pragma once
// The two entries through which a finished print-data file is shown or printed: the preview
// and the print job install themselves here when they are built into the program. Without an
// installed entry nothing is shown or printed and the entry answers 0.
#include <functional>

struct TK512DEF;

// The preview's close code: -1 previous report, 1 next report, 0 closed.
using PreviewEntry = std::function<int(TK512DEF& block)>;
// Not 0 when the job ran.
using PrintJobEntry = std::function<int(TK512DEF& block)>;

void SetPreviewEntry(PreviewEntry entry);
void SetPrintJobEntry(PrintJobEntry entry);

int RunPreview(TK512DEF& block);
int RunPrintJob(TK512DEF& block);
