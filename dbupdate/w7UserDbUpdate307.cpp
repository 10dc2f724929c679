// Company-database update step 3.0.7: the opening-balance delete trigger is made when missing, then
// the files of folder 307 (layout B).
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate307 {

// Makes sure the delete trigger on KAMOKU_SZ exists and then runs the file step for 3.0.7. The
// lookup in the system table comes first, because creating a trigger under a name already in use
// fails in the database.
void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 7;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "医療法人データの施設グループ集計を追加 他";
    r.Description =
        "１）医療法人データの施設グループ集計を追加します。\r"
        "２）窓口日報の参照キーを変更します。\r"
        "３）支店比較パターンの保持情報を変更します。";
}

int UpdateProc() {
    dbupdate::CompanyWorkBefore([](db::Statement& sql) {
        sql.setParamCheck(true);
        sql.setSql("SELECT count(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME= :TRIGGER_NAME) ");
        sql.setString("TRIGGER_NAME", "KAMOKUSZ_AFTER_DELETE2");
        sql.execute();
        const bool present = sql.fetch() && sql.field(0).asInt() > 0;
        sql.close();
        // Leaves only the preparatory work; the file step below still runs.
        if (present) return;
        // The lookup binds the trigger name as a parameter, while this statement has none.
        sql.setParamCheck(false);
        sql.setSql("CREATE TRIGGER\n\"KAMOKUSZ_AFTER_DELETE2\"\nFOR\n\"KAMOKU_SZ\"\nACTIVE AFTER DELETE POSITION 0\n"
                   "AS\nDECLARE dvSITEN  INTEGER;\nBEGIN\nEND");
        sql.execute();
        sql.close();
    });
    return dbupdate::RunFileStep({3, 0, 7}, dbupdate::CurrentStepFacts());
}

}  // namespace w7UserDbUpdate307
