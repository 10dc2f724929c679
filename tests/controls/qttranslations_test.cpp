/*
 * Loads Qt's Japanese translations and checks that its own dialog texts change.
 */
#include "controls/qttranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

// Qt's own dialogs speak Japanese once the translations are loaded, whatever the locale.
TEST(QtTranslations, QtsOwnDialogsSpeakJapanese) {
    ASSERT_TRUE(controls::InstallQtJapaneseTranslations()) << "Debian's qt6-translations-l10n is not installed";
    EXPECT_TRUE(controls::InstallQtJapaneseTranslations()) << "a second call keeps the first";
    // translate returns the source text when it finds no translation, so a difference from the
    // English proves a hit.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), "File &name:");
    // Created after the loading, since the button texts are looked up on creation.
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_NE(buttons.button(QDialogButtonBox::Save)->text(), "&Save");
    EXPECT_NE(buttons.button(QDialogButtonBox::Cancel)->text(), "&Cancel");
}
