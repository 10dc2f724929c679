#include "controls/eventguard.h"

#include "core/eabort.h"
#include "core/messages.h"

#include <cstdio>
#include <exception>
#include <string>

namespace controls {

bool guardHandler(const char* source, const std::function<void()>& fn) noexcept {
    std::string text;
    try {
        fn();
        return true;
    } catch (const EAbort&) {
        // Already told the operator: end quietly.
        return false;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "予期しないエラーが発生しました。";
    }
    try {
        ui::showError(text, source ? source : "");
    } catch (...) {
        // The report itself failed: standard error is the last place left.
        std::fprintf(stderr, "%s: %s\n", source ? source : "", text.c_str());
    }
    return false;
}

}  // namespace controls
