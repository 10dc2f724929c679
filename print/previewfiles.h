#pragma once
// Saved preview files: a report saved as "<N>.kx0" (the print-data file, its form, sub-form,
// picture and chart references rewritten to copies beside it) with its form as "<N>.kxF", and
// the settings a reopened file brings from its header.
#include <string>
#include <vector>

struct TK512DEF;

struct SavePreviewResult {
    std::string dataFile;               // folder/N.kx0
    std::vector<std::string> copyErrors;  // one line per referenced file that was not copied
};

// Writes folder/name.kx0 (and folder/name.kxF with a form) from the data and form file.
// Throws on a failure of the preview file itself.
SavePreviewResult SavePreviewFiles(const std::string& dataFile, const std::string& formFile,
                                   const std::string& folder, const std::string& name);

// The settings of a saved file's header, as an opening puts them into K512Def.
struct SavedPreviewSettings {
    std::string formFile;
    int paperSize = 9, outputPaper = 9, orientation = 0, topMargin = 0, leftMargin = 0;
    int netColor1 = 0, netColor2 = 0, userColor1 = 0, userColor2 = 0;
    bool printForm = false;
};

// What a chosen file is: missing; not a print-data file (its own first bytes are not the
// signature, or it cannot be read as one); a print-data file whose form is missing, or whose
// form cannot be read; or one that can be opened. why tells what could not be read.
enum class OpenPreviewCheck { Ok, Missing, NotPrintData, FormMissing, FormUnreadable };
OpenPreviewCheck ReadSavedPreview(const std::string& file, SavedPreviewSettings& out, std::string* why = nullptr);
void ApplySavedPreview(const SavedPreviewSettings& s, TK512DEF& block);
// The settings an opening replaces, as the block holds them now.
SavedPreviewSettings SettingsOfBlock(const TK512DEF& block);
