// The signed-on operator list form on a system database.
#include "dbupdate/TfmWebMenuL.h"
#include "tests/dbupdate/dbupdatetest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>

using namespace dbupdatetest;

namespace {

class WebMenuL : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // The sign-on table's OPCODE joins group and operator in these rows: group 1 with operator
        // 1 gives 10001, and further down group 2 with operator 5 gives 20005. The script ends
        // with its own COMMIT, so the rows are there for later connections.
        systemDb({testsupport::schemaScript("sysdb.sql")}, R"(
INSERT INTO USERGROUP (GROUPID, GROUPNAME) VALUES (1, 'A');
INSERT INTO USERGROUP (GROUPID, GROUPNAME) VALUES (2, 'B');
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 1, '山田');
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (2, 5, '佐藤');
INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10001, 'PC1', 1, 1);
COMMIT;
)");
    }
    // Adds sign-ons to the prepared database and opens it afresh. The old data module goes before
    // the script runs, and DM is pointed at the new one before the connection is made, because the
    // code under test reaches the database through DM. An empty string adds nothing and only
    // reconnects.
    void signOn(const std::string& rows) {
        dm.reset();
        databases.back()->runScript(rows + "\nCOMMIT;\n");
        dm = std::make_unique<TDM>();
        DM = dm.get();
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
    }
};

}  // namespace

TEST_F(WebMenuL, OnlyTheOwnSignOnLeavesTheListEmpty) {
    signOn("");
    std::vector<TLogonOperatorRec> list;
    // An empty list is reported as false, so a caller can tell from the result alone that nobody
    // else is signed on.
    EXPECT_FALSE(LoadLogonOperators(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(WebMenuL, OtherOperatorsOfEveryGroupAreListedAlsoWithoutAName) {
    // Group 1 has no operator 9 in OPERATOR, so the second sign-on has no name to be found. It
    // must still be listed, with an empty name.
    signOn("INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (20005, 'PC2', 2, 5);\n"
           "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10009, 'PC3', 1, 9);");
    TfmWebMenuL form;
    EXPECT_EQ(form.Count(), 2);
    EXPECT_EQ(form.Execute(false), 1);
    QApplication::processEvents();
    ASSERT_EQ(form.PerfectGrid1->rowCount(), 2);
    std::vector<std::string> rows;
    for (int r = 0; r < 2; ++r)
        rows.push_back(form.PerfectGrid1->item(r, 0)->text().toStdString() + "|" + form.PerfectGrid1->item(r, 1)->text().toStdString() +
                       "|" + form.PerfectGrid1->item(r, 2)->text().toStdString());
    // The first column numbers the rows, so the grid's order is not fixed by the test: sorted by
    // text, the row numbered 1 comes first whichever operator it holds. Both pairings are accepted
    // below, operator 5 as row 1 and 9 as row 2, or the reverse.
    std::sort(rows.begin(), rows.end());
    EXPECT_TRUE((rows == std::vector<std::string>{"1|5|佐藤", "2|9|"}) || (rows == std::vector<std::string>{"1|9|", "2|5|佐藤"}))
        << rows[0] << " " << rows[1];
    form.close();
}

TEST_F(WebMenuL, IsStartedByItsProcessName) {
    signOn("");
    // The registration comes first, since CreateSyoriForm finds the form by the name it was
    // registered under.
    RegisterWebMenuLForm();
    std::unique_ptr<ISyoriForm> form(CreateSyoriForm("WebMenuL"));
    ASSERT_NE(form, nullptr);
    form->SetParams({"SyoriType=3", "FormStyle=2"});
    EXPECT_EQ(dynamic_cast<TfmWebMenuL*>(form.get())->SyoriType, 3);
}
