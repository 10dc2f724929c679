// Company-database update step 0.3.3: the comparative management analysis (thresholds of the accounts
// and analysis items, comparison columns, search keys of the standard accounts) and the carry-in of an
// individual's year-end balances into the capital account.
#include "core/accrecord.h"
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string_view>

namespace w7UserDbUpdate033 {

namespace {

// Individual data only: per department (every one when the facility keeps departments on all
// accounts, else ' '), capital + (debit - credit) + contributions - drawings becomes the capital
// account's opening balance; drawings and contributions start at 0.
constexpr std::string_view kCarryIn = R"SQL(SET TERM ^ ;
ReCreate PROCEDURE SP_MOTOIREKIN_KURIIRE (
  SCODE VARCHAR(6) CHARACTER SET ASCII)
RETURNS (
  BCODE VARCHAR(6) CHARACTER SET ASCII,
  MOTOIREZAN NUMERIC(16, 4),
  KIMATU_MOTOIREZAN NUMERIC(16, 4),
  KIMATU_JIGYOKASIZAN NUMERIC(16, 4),
  KIMATU_JIGYOKARIZAN NUMERIC(16, 4),
  KIMATU_KARIZAN NUMERIC(16, 4),
  KIMATU_KASIZAN NUMERIC(16, 4))
AS
DECLARE VARIABLE dvTYPE INTEGER;
DECLARE VARIABLE dvBUMON INTEGER;
DECLARE VARIABLE dvBUMEX INTEGER;
DECLARE VARIABLE dvALL INTEGER;
DECLARE VARIABLE dvMOTO VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvKASI VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvKARI VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvK VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvDAC INTEGER;
DECLARE VARIABLE dvZAN NUMERIC(16, 4);
BEGIN
  dvTYPE = 0;
  SELECT A.DATATYPE, A.BUMON FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvTYPE, :dvBUMON;
  IF (dvTYPE IS DISTINCT FROM 2) THEN EXIT;
  EXECUTE PROCEDURE SysKmkCodeInf('元入金') RETURNING_VALUES :dvMOTO;
  EXECUTE PROCEDURE SysKmkCodeInf('事業主貸') RETURNING_VALUES :dvKASI;
  EXECUTE PROCEDURE SysKmkCodeInf('事業主借') RETURNING_VALUES :dvKARI;
  SELECT S.BUMEX FROM SISETUMST S WHERE S.SCODE = :SCODE INTO :dvBUMEX;
  dvALL = IIF(dvBUMON = 2 AND dvBUMEX = 1, 1, 0);
  FOR SELECT B.BCODE FROM BUMONMST B WHERE :dvALL = 1
      UNION ALL
      SELECT CAST(' ' AS VARCHAR(6) CHARACTER SET ASCII) FROM RDB$DATABASE WHERE :dvALL = 0
      INTO :BCODE
  DO
  BEGIN
    KIMATU_MOTOIREZAN = 0;
    KIMATU_JIGYOKASIZAN = 0;
    KIMATU_JIGYOKARIZAN = 0;
    KIMATU_KARIZAN = 0;
    KIMATU_KASIZAN = 0;
    FOR SELECT V.KCODE, V.DAC, COALESCE(V.KAISIZAN, 0) FROM KAMOKU_VIEW V
        WHERE V.SCODE = :SCODE AND V.BCODE = :BCODE AND V.BPFLG = 'B'
        ORDER BY V.GROUPM0, V.KCODE, V.HCODE
        INTO :dvK, :dvDAC, :dvZAN
    DO
    BEGIN
      IF (dvK = dvMOTO) THEN KIMATU_MOTOIREZAN = dvZAN;
      ELSE IF (dvK = dvKASI) THEN KIMATU_JIGYOKASIZAN = dvZAN;
      ELSE IF (dvK = dvKARI) THEN KIMATU_JIGYOKARIZAN = dvZAN;
      IF (dvDAC IN (1, 4)) THEN KIMATU_KARIZAN = KIMATU_KARIZAN + dvZAN;
      ELSE IF (dvDAC IN (2, 3)) THEN KIMATU_KASIZAN = KIMATU_KASIZAN + dvZAN;
    END
    MOTOIREZAN = KIMATU_MOTOIREZAN + (KIMATU_KARIZAN - KIMATU_KASIZAN) + KIMATU_JIGYOKARIZAN - KIMATU_JIGYOKASIZAN;
    UPDATE KAMOKU_SZ Z SET Z.KAISIZAN = :MOTOIREZAN
    WHERE Z.SCODE = :SCODE AND Z.BCODE = :BCODE AND Z.KCODE = :dvMOTO AND Z.HCODE = ' ';
    UPDATE KAMOKU_SZ Z SET Z.KAISIZAN = 0
    WHERE Z.SCODE = :SCODE AND Z.BCODE = :BCODE AND Z.KCODE IN (:dvKASI, :dvKARI) AND Z.HCODE = ' ';
    SUSPEND;
  END
END^
SET TERM ; ^
ALTER TABLE KAMOKUMST ADD Tesmiran_BadRate Currency ,ADD Tesmiran_BadKind Integer DEFAULT 0 ,ADD Tesmiran_GoodRate Currency ,ADD Tesmiran_GoodKind Integer DEFAULT 0;
RECREATE TABLE TESMIRAN_HIKAKU_COL (
  REC     INTEGER NOT NULL,
  NUM     INTEGER DEFAULT 0,
  MEISHOU VARCHAR(20) CHARACTER SET SJIS_0208,
  CONSTRAINT PK_TESMIRAN_HIKAKU_COL PRIMARY KEY (REC)
);
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (1, 1, '過去3ヶ月');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (2, 2, '過去6ヶ月');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (3, 3, '過去12ヶ月');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (4, 4, '過去24ヶ月');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (5, 5, '当期平均');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (6, 6, '前期平均');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (7, 7, '前々期平均');
INSERT INTO TESMIRAN_HIKAKU_COL (REC, NUM, MEISHOU) VALUES (8, 8, '２期平均');
RECREATE TABLE TESMIRAN_HIKAKU (
  REC      INTEGER NOT NULL,
  BUNRUI   INTEGER DEFAULT 0,
  MEISHOU  VARCHAR(20) CHARACTER SET SJIS_0208,
  TANIMEI  VARCHAR(5) CHARACTER SET SJIS_0208,
  BADRATE  NUMERIC(16,4) DEFAULT 0,
  BADKIND  INTEGER DEFAULT 0,
  GOODRATE NUMERIC(16,4) DEFAULT 0,
  GOODKIND INTEGER DEFAULT 1,
  GROUPA1  AC_CODE,
  GROUPA2  AC_CODE,
  GROUPB1  AC_CODE,
  GROUPB2  AC_CODE,
  CONSTRAINT PK_TESMIRAN_HIKAKU PRIMARY KEY (REC)
);)SQL";

// One row of TESMIRAN_HIKAKU before it becomes SQL. The texts are pointers to literals, so nothing
// here is owned or freed.
struct Item {
    // rec is the primary key, so a number used twice makes the second insert fail.
    int rec, bunrui;
    const char* name;
    const char* unit;
    // Selects the threshold set in ItemRow: true where a higher value is the good one, false where
    // it is the bad one.
    bool rising;
    // Two pairs of codes for GROUPA1 to GROUPB2. A pair that is not needed holds empty strings,
    // not null pointers, because ItemRow concatenates all four.
    const char *a1, *a2, *b1, *b2;
};

// The numbers run from 1 to 35 without a gap, and bunrui rises in blocks: 1 to 6, 7 to 16, 17 to
// 22, 23 to 27 and 28 to 35. Only the fourth block is not rising. Where both codes of a pair are
// filled, the first is never above the second; one code alone is written twice, as 1130 and 1130.
// A turnover rate and its days, such as 9 and 10, share their codes and differ in name and unit.
constexpr Item kItems[] = {
    {1, 1, "売上総利益率", "％", true, "4100", "5280", "", ""},
    {2, 1, "売上高営業利益率", "％", true, "4100", "6100", "", ""},
    {3, 1, "売上高経常利益率", "％", true, "4100", "7200", "", ""},
    {4, 1, "総資本営業利益率", "％", true, "1100", "6100", "", ""},
    {5, 1, "総資本経常利益率", "％", true, "1100", "7200", "", ""},
    {6, 1, "自己資本経常利益率", "％", true, "3100", "7200", "", ""},
    {7, 2, "総資本回転率", "回", true, "2100", "4110", "", ""},
    {8, 2, "総資本回転日数", "日", true, "2100", "4110", "", ""},
    {9, 2, "流動資産回転率", "回", true, "1100", "1320", "4100", "4110"},
    {10, 2, "流動資産回転日数", "日", true, "1100", "1320", "4100", "4110"},
    {11, 2, "固定資産回転率", "回", true, "1100", "1600", "4100", "4110"},
    {12, 2, "固定資産回転日数", "日", true, "1100", "1600", "4100", "4110"},
    {13, 2, "受取債権回転率", "回", true, "1130", "1130", "4100", "4110"},
    {14, 2, "受取債権回転日数", "日", true, "1130", "1130", "4100", "4110"},
    {15, 2, "支払勘定回転率", "回", true, "2100", "2100", "4100", "4110"},
    {16, 2, "支払勘定回転日数", "日", true, "2100", "2100", "4100", "4110"},
    {17, 3, "流動比率", "％", true, "1100", "1320", "2100", "2100"},
    {18, 3, "当座比率", "％", true, "1100", "1100", "2100", "2100"},
    {19, 3, "固定長期適合率", "％", true, "1100", "3600", "", ""},
    {20, 3, "自己資本対固定資産率", "％", true, "1400", "1800", "3100", "3340"},
    {21, 3, "自己資本比率", "％", true, "1100", "3430", "", ""},
    {22, 3, "損益分岐点売上高", "円", true, "4100", "6100", "", ""},
    {23, 4, "売上高対支払利息比率", "％", false, "4100", "4110", "7100", "7200"},
    {24, 4, "売上高対販管費比率", "％", false, "4100", "4110", "6100", "6100"},
    {25, 4, "売上高対人件費比率", "％", false, "4100", "4110", "6100", "6100"},
    {26, 4, "人件費計合計", "円", false, "6100", "6100", "", ""},
    {27, 4, "従業員延人数", "人", false, "", "", "", ""},
    {28, 5, "付加価値", "円", true, "4100", "5820", "", ""},
    {29, 5, "労働分配率", "％", true, "4100", "5820", "6100", "6100"},
    {30, 5, "一人当たり売上高", "円", true, "4100", "4110", "", ""},
    {31, 5, "一人当たりに人件費", "円", true, "6100", "6100", "", ""},
    {32, 5, "一人当たり販管費", "円", true, "6100", "6100", "", ""},
    {33, 5, "一人当たり経常利益", "円", true, "4100", "7200", "", ""},
    {34, 5, "一人当たり資本集約度", "円", true, "1100", "3340", "", ""},
    {35, 5, "一人当たり労働装備率", "円", true, "1400", "1710", "", ""},
};

// Item 1 is rising and gets 0.95, 0, 1.05, 1: bad at 0.95, good at 1.05. Item 26 gets the mirrored
// 1.05, 1, 0.95, 0. Kind 0 thus goes with the rate below 1 and kind 1 with the rate above it.
// Names and units enter the SQL unquoted, so they must not contain an apostrophe. The parentheses
// around the choice are required, as + binds tighter than ?:.
std::string ItemRow(const Item& i) {
    return "INSERT INTO TESMIRAN_HIKAKU (REC, BUNRUI, MEISHOU, TANIMEI, BADRATE, BADKIND, GOODRATE, GOODKIND, GROUPA1, "
           "GROUPA2, GROUPB1, GROUPB2) VALUES (" +
           std::to_string(i.rec) + ", " + std::to_string(i.bunrui) + ", '" + i.name + "', '" + i.unit + "', " +
           (i.rising ? "0.95, 0, 1.05, 1" : "1.05, 1, 0.95, 0") + ", '" + i.a1 + "', '" + i.a2 + "', '" + i.b1 + "', '" +
           i.b2 + "');";
}

}  // namespace

// The version here must match the one in UpdateProc, which is what the script records.
void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "経営テスミル機能の追加 他";
    // The carriage return separates the two lines of the description.
    r.Description = "比較経営分析表の初期値を設定します。\r元入金の繰り入れ計算を更新します。";
}

// Queues everything in one script, which does nothing until Run. The tables come first, then their
// rows, then the version row, so that the version follows the changes it stands for.
int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{0, 3, 3};
    TUpdateScript s(1);
    s.BeginFrame(false);
    // This only creates the carry-in procedure; the step does not execute it. Its formula, with
    // capital 1000, debit 500, credit 300, contributions 50 and drawings 80, gives 1000 + 200 + 50
    // - 80 = 1170. The same text adds the threshold columns to KAMOKUMST and recreates both
    // comparison tables, dropping any rows they held.
    AddText(s, kCarryIn);
    // The table was recreated just before, so the fixed keys 1 to 35 cannot meet older rows.
    for (const auto& i : kItems) s.Add(ItemRow(i));
    // These rows depend on the data type and code type in the global AccInf, which must therefore
    // describe the company being updated when the step is called.
    for (const auto& row : TesmiranAccountRows(AccInf.DATATYPE, AccInf.CODETYPE)) s.Add(row);
    // Commits the item and account rows before the version row is queued.
    s.Add("COMMIT;");
    s.AddVersionRow(v, NowText());
    // The result of the script run is passed on unchanged as the result of the step.
    return s.Run(v);
}

}  // namespace w7UserDbUpdate033
