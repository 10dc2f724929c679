/*
 * Loads one translator into the application and remembers it in a static pointer, so that repeated
 * calls succeed without installing it twice.
 */
#include "controls/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace controls {

bool InstallQtJapaneseTranslations() {
    static QTranslator* installed = nullptr;
    if (installed) return true;
    if (!QCoreApplication::instance()) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Set only after a successful load, so a failed call can be repeated later.
    installed = translator;
    return true;
}

}  // namespace controls
