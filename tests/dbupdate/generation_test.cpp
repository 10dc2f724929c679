// Generation 0 of each database, brought forward by every update step through the real runner,
// has the metadata of the 12.0.0 installation databases.
#include "dbupdate/updaterunner.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"
#include "tests/dbupdate/metadata.h"

using namespace dbupdatetest;

namespace {

struct Kind {
    const char* name;
    int datatype;
    const char* procs;
};

std::string accDef(int datatype) {
    return "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME) "
           "VALUES (1, " + std::to_string(datatype) + ", 1, 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', "
           "99, 1, 0, CURRENT_TIMESTAMP);\nCOMMIT;\n" + UpdateStepChart();
}

class Generation : public UpdateTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        assembleUpdateFiles(SystemDef.SqlDir);
    }
    std::vector<std::string> metadataOf(testsupport::TestDatabase& d) {
        db::Attachment a = d.attach();
        return metadataLines(a);
    }
};

}  // namespace

TEST_P(Generation, EveryCompanyStepBringsGenerationZeroToTheTemplate) {
    const Kind k = GetParam();
    auto& gen0 = companyDb({testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"},
                           accDef(k.datatype));
    AccInf.DATATYPE = k.datatype;
    AccInf.CODETYPE = 1;
    ASSERT_TRUE(DM->fnAccDatConnected("", SystemDef.DataDir, false));
    TDbUpdateRunner runner;
    runner.PrepareUpdate(1, "");
    ASSERT_EQ(runner.FirstPending, 0) << "generation 0 is older than every step";
    ASSERT_EQ(runner.Execute(nullptr), ui::mrOk) << (ui.shown.empty() ? "" : ui.shown.back().text + "\n" + ui.shown.back().details);
    dm.reset();
    {
        db::Attachment a = gen0.attach();
        EXPECT_EQ(scalar(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "12.0.0");
    }
    auto& tmpl = add({testsupport::schemaScript("companydb.sql"), testsupport::schemaScript("company-procs.sql"),
                      testsupport::schemaScript(k.procs)},
                     "template.fdb");
    const auto got = metadataOf(gen0);
    const auto want = metadataOf(tmpl);
    EXPECT_GT(want.size(), 500u);
    EXPECT_TRUE(got == want) << metadataDiff(got, want);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Generation,
                         ::testing::Values(Kind{"corporation", 1, "company-general.sql"},
                                           Kind{"medical", 3, "company-medical.sql"}),
                         [](const auto& info) { return std::string(info.param.name); });

class SystemGeneration : public Generation {};

TEST_F(SystemGeneration, EverySystemStepBringsGenerationZeroToTheTemplate) {
    auto& gen0 = systemDb({testsupport::schemaScript("sysdb.sql"), testsupport::schemaDir() / "gen0" / "sysdb-gen0.sql"});
    TDbUpdateRunner runner;
    ASSERT_TRUE(DM->fnAccDefConnected("", true));
    runner.PrepareUpdate(0, "");  // no VERSION row yet: 0.0.0
    ASSERT_EQ(runner.FirstPending, 0);
    ASSERT_EQ(runner.Execute(nullptr), ui::mrOk) << (ui.shown.empty() ? "" : ui.shown.back().text);
    dm.reset();
    {
        db::Attachment a = gen0.attach();
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM VERSION"), "18") << "each step its own row";
        EXPECT_EQ(scalar(a, "SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION ORDER BY REC DESC"), "12.0.0");
    }
    auto& tmpl = add({testsupport::schemaScript("sysdb.sql")}, "template.fdb");
    const auto got = metadataOf(gen0);
    const auto want = metadataOf(tmpl);
    EXPECT_TRUE(got == want) << metadataDiff(got, want);
}
