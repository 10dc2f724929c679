// The margins form: its key filter, the limits of its fields and the values it hands back.
#include "print/TEdit512.h"
#include "print/Tfmyohaku.h"
#include "print/marginvalues.h"

#include <QDir>
#include <QGroupBox>
#include <gtest/gtest.h>

namespace {

TEST(MarginsForm, SignedIntegerKeyFilter) {
    struct Case {
        char key;
        const char* text;
        bool whole;
        bool passes;
    };
    const Case cases[] = {
        {'-', "", false, true},   {'-', "5", false, false}, {'-', "5", true, true},  {'0', "0", false, false},
        {'0', "0", true, true},   {'0', "-", false, false}, {'0', "5", false, true}, {'7', "", false, true},
        {'\b', "5", false, true}, {'a', "", false, false},  {'.', "1", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterSignedIntegerKey(c.key, c.text, c.whole).has_value(), c.passes) << c.key << " on " << c.text;
}

TEST(MarginsForm, FieldsAreCorrectedOnLeavingAndOnOk) {
    Tfmyohaku f;
    f.edTop->setText(QStringLiteral("250"));
    f.ED_TOPExit(f.edTop);
    EXPECT_EQ(f.edTop->text(), "100");
    EXPECT_EQ(f.TopMargin(), 100);
    f.edLeft->setText(QStringLiteral("abc"));
    f.ED_TOPExit(f.edLeft);
    EXPECT_EQ(f.LeftMargin(), 0);
    f.setVertRatio(1060);
    EXPECT_EQ(f.edVert->text(), "0") << "outside 950 to 1050 shows no correction";
    f.edHorz->setText(QStringLiteral("-50"));
    if (qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR"))
        f.grab().save(QDir(qEnvironmentVariable("RENDO_SNAPSHOT_DIR")).filePath(QStringLiteral("margins.png")));
    f.Button1Click();
    EXPECT_EQ(f.VertRatio(), 1000);
    EXPECT_EQ(f.HorzRatio(), 950);
}

TEST(MarginsForm, Edit512Values) {
    TEdit512 e;
    e.setText(QStringLiteral("7"));
    e.setLong(0);
    EXPECT_EQ(e.text(), "7");
    e.setLong(-12);
    EXPECT_EQ(e.Long(), -12);
    e.setText(QStringLiteral("x1"));
    EXPECT_EQ(e.Long(), 0);
    e.setCurr(12345);
    EXPECT_EQ(e.text(), "1.2345");
    EXPECT_EQ(e.Curr(), 12345);
}

}  // namespace
