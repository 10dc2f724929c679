/*
 * Formats every entry in memory first and replaces the file once at the end, so a run writes the
 * whole log or fails.
 */
#include "cashbook/morvanelogexport.h"

#include "platform/atomicfile.h"
#include "platform/text.h"

std::string MorvaneLogFileText(const TMorvaneSyoriLog& log, int filterIndex) {
    const bool text = filterIndex == 2;
    const std::string sep = text ? "\t" : ",";
    const std::string quote = text ? "" : "'";
    auto field = [&](const std::string& v) { return quote + v + quote + sep; };
    std::string out;
    for (const auto& e : log) {
        std::string line;
        // A kind above 3 gets no caption field, so its record has two fields; kind 0 keeps an
        // empty one.
        if (e.Kind <= 3) line += field(MorvaneKindCaption(e.Kind));
        line += field(std::to_string(e.Code));
        line += field(e.Text);
        out += line + "\r\n\r\n";
    }
    return out;
}

void WriteMorvaneLogFile(const TMorvaneSyoriLog& log, int filterIndex, const std::string& path) {
    platform::writeFileAtomically(path, text::toCp932(MorvaneLogFileText(log, filterIndex)));
}
