/*
 * Starts the renderer's modules and then connects the preview, the print job and its dialogs.
 */
#include "print/printengine.h"

#include "print/TImageDispForm.h"
#include "print/TNowPrintingdlg.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printentries.h"
#include "print/printjob.h"

void InstallPrintEngine() {
    // Static because SetPrintJobUi keeps the pointer after this function returns.
    static WidgetPrintJobUi jobUi;
    InitK512Def();
    ImageOutStart();
    SetPrintJobUi(&jobUi);
    SetPreviewEntry([](TK512DEF& b) { return PreviewRun(b); });
    SetPrintJobEntry([](TK512DEF& b) { return PrintJobRun(b) ? 1 : 0; });
}
