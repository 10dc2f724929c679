/*
 * Holds the two installed callbacks as function-local statics, which exist from the first call on,
 * so installing does not depend on the order of static initialization.
 */
#include "print/printentries.h"

namespace {
PreviewEntry& previewEntry() {
    static PreviewEntry e;
    return e;
}
PrintJobEntry& printJobEntry() {
    static PrintJobEntry e;
    return e;
}
}  // namespace

void SetPreviewEntry(PreviewEntry entry) { previewEntry() = std::move(entry); }
void SetPrintJobEntry(PrintJobEntry entry) { printJobEntry() = std::move(entry); }

int RunPreview(TK512DEF& block) { return previewEntry() ? previewEntry()(block) : 0; }
int RunPrintJob(TK512DEF& block) { return printJobEntry() ? printJobEntry()(block) : 0; }
