// Company-database update step 0.3.4: the lookup of special accounts by their fixed names, and the
// receivable accounts in the quick-asset group of the trial balance.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string>
#include <string_view>

namespace w7UserDbUpdate034 {

namespace {

// The loop suspends the lowest matching KCODE and leaves by EXIT, so several accounts of one name
// still give one row; without a match the last SUSPEND returns an empty CODE. A caller using
// RETURNING_VALUES therefore gets a row either way.
constexpr std::string_view kLookup = R"SQL(SET TERM ^ ;
ALTER PROCEDURE SYSKMKCODEINF (TXT VARCHAR(40) CHARACTER SET SJIS_0208)
RETURNS (CODE VARCHAR(6) CHARACTER SET ASCII)
AS
BEGIN
  CODE = '';
  FOR SELECT A.KCODE FROM ACCDEF2 A WHERE A.KNAME = :TXT ORDER BY A.KCODE INTO :CODE
  DO
  BEGIN
    CODE = COALESCE(CODE, '');
    SUSPEND;
    EXIT;
  END
  CODE = '';
  SUSPEND;
END^
SET TERM ; ^)SQL";

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "特定科目コード取得プログラムの変更 他";
    r.Description = "特定科目コード取得プログラムを変更します。\r試算表用の当座資産分類コードを変更します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{0, 3, 4};
    TUpdateScript s(1);
    s.BeginFrame(false);
    AddText(s, kLookup);
    for (const char* k : {"1141", "1142", "1143", "1145", "1146", "1147"})
        s.Add(std::string("UPDATE KAMOKUMST SET GROUPM2='1130' WHERE (KCODE='") + k + "');");
    // REC 7 to 12 take SUBREC 1 to 6 in both tables: n = 3 updates REC 9 with SUBREC 3.
    for (const char* table : {"EXTERA4", "EXTERA3"})
        for (int n = 1; n <= 6; ++n)
            s.Add(std::string("UPDATE ") + table + " SET KGROUP='1130', SUBREC=" + std::to_string(n) +
                  " WHERE (REC=" + std::to_string(6 + n) + ");");
    // The data changes are committed before the version row is added.
    s.Add("COMMIT;");
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate034
