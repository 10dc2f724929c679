/*
 * Finds the file of a manual page and passes it to a replaceable opener. OpenHelpPage takes the
 * installed opener, or the desktop when none is set. The opener is shared state under openerMutex,
 * and a process state reset empties it.
 */
#include "core/helppage.h"

#include "core/accrecord.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>
#include <string_view>

namespace {

std::mutex openerMutex;
// A local static, so it is built on first use, whatever the order of static initialisation.
HelpPageOpener& opener() {
    static HelpPageOpener o;
    return o;
}

const bool resetRegistered = [] {
    registerProcessStateReset([] {
        std::lock_guard lock(openerMutex);
        opener() = nullptr;
    });
    return true;
}();

int openWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))) ? 0 : 1;
}

constexpr std::array<std::string_view, 4> kTopPages{"olm.html", "ecbolm.html", "tmrolm.html", "csbolm.html"};

}  // namespace

void SetHelpPageOpener(HelpPageOpener o) {
    std::lock_guard lock(openerMutex);
    opener() = std::move(o);
}

std::string HelpPagePath(const std::string& pageName) {
    for (std::string_view top : kTopPages)
        if (pageName == top) return SystemDef.HelpDir + "/zaimu/" + pageName;
    return SystemDef.HelpDir + "/zaimu/olm.files/" + pageName;
}

int OpenHelpPage(const std::string& pageName) {
    if (pageName.empty()) return 0;
    // Copied under the lock and called after it is released, so an opener may itself call
    // SetHelpPageOpener without a deadlock.
    HelpPageOpener o;
    {
        std::lock_guard lock(openerMutex);
        o = opener();
    }
    const std::string path = HelpPagePath(pageName);
    return o ? o(path) : openWithDesktop(path);
}
