#pragma once
// Qt's own dialogs (the file dialogs, the standard buttons, the context menus of edits) in
// Japanese, whatever the process's locale: the screens of the tool are Japanese throughout.

namespace controls {

// Loads Qt's Japanese translations (qtbase_ja of Qt's translations folder; Debian's
// qt6-translations-l10n) into the application, once. False when they are not installed: Qt's
// dialogs then stay in English.
bool InstallQtJapaneseTranslations();

}  // namespace controls
