#pragma once
// Puts the print engine into the program: the renderer's module start, the preview and the
// print job behind the entries of the print-data writer, and the job's dialogs on screen.
// Needs a QApplication. Called once by the program's start and by tests of printing.
void InstallPrintEngine();
