#include "linkage/balanceerrors.h"

#include "core/messages.h"

#include <cstdio>

namespace linkage {

std::string FbErrorMessage(const db::Error& error, const std::string& heading) {
    char codes[96];
    std::snprintf(codes, sizeof codes, "ErrCode<%d>  SQLCODE<%d>", error.gdsCode(), error.sqlCode());
    return heading + "\r\n" + codes + "\r\n" + error.what() + "\r" + "\r\n";
}

void ShowBalanceDbError(const db::Error& error, const std::string& heading) {
    if (error.fromFirebird()) {
        ui::showError(FbErrorMessage(error, heading));
        return;
    }
    // Comma-separated items each on a line of their own.
    std::string text = heading + "," + error.what();
    std::string lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        lines += text.substr(start, comma == std::string::npos ? std::string::npos : comma - start) + "\r";
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    ui::showError(lines);
}

}  // namespace linkage
