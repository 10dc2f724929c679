/*
 * Holds the global print settings block and its version text, and counts nested start and end
 * calls so that only the first start and the last matching end reset them.
 */
#include "print/k512def.h"

#include "platform/text.h"

std::string K512Version = "VCL.2.5";
TK512DEF K512Def;

namespace {
int g_initCount = 0;
}

void InitK512Def() {
    if (g_initCount++ > 0) return;
    K512Def = TK512DEF{};
    K512Version = "VCL.2.5";
}

void DoneK512Def() {
    // An unmatched call returns here, so the count never drops below zero.
    if (g_initCount == 0 || --g_initCount > 0) return;
    K512Def = TK512DEF{};
    K512Def.PaperName.clear();
    K512Def.PageBango.FontName.clear();
    K512Def.PageBango.Format.clear();
    K512Version.clear();
}

int CountPageNumberMarkers(const std::string& format) {
    std::string upper = text::asciiUpper(format);
    int n = 0;
    // Resumes behind each two-character match: "(%d/%d)" gives 2.
    for (std::size_t p = upper.find("%D"); p != std::string::npos; p = upper.find("%D", p + 2)) ++n;
    return n;
}
