// System-database update step 4.0.0: the era table, the company code of the data lists, the
// empty-slot procedure of the data list and twenty code-system slots.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <cstdio>

namespace w7SystemDbUpdate400 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 4;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "データ選択に会社コード列を追加 他";
    r.Description =
        "１）データ選択で会社コードをキーとした検索機能が利用可能となります。\r"
        "２）コード体系保存件数が20件へ拡張となります。";
}

namespace {

// An empty data list has no highest REC; it counts as 0, so that the slots start at 1.
const char* const kDataListInsert =
    "CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT (\r\n"
    "  MAXCNT       INTEGER,\r\n"
    "  PATHTEXT     VARCHAR(254) CHARACTER SET SJIS_0208)\r\n"
    "RETURNS (\r\n"
    "  REC          INTEGER,\r\n"
    "  PASNAME      VARCHAR(254) CHARACTER SET SJIS_0208)\r\n"
    "AS\r\n"
    "DECLARE VARIABLE dvBaseREC INTEGER;\r\n"
    "DECLARE VARIABLE dvCNT     INTEGER;\r\n"
    "DECLARE VARIABLE dvWK      INTEGER;\r\n"
    "DECLARE VARIABLE dvSEP     VARCHAR(1) CHARACTER SET SJIS_0208;\r\n"
    "BEGIN\r\n"
    "  /* DATALISTテーブルの最大REC値を参照する */\r\n"
    "  SELECT MAX(D.REC) FROM DATALIST D INTO :dvBaseREC;\r\n"
    "  dvBaseREC = COALESCE(dvBaseREC, 0);\r\n"
    "  dvCNT = dvBaseREC;\r\n"
    "  /* A folder written with \"/\" is a path of this computer's file system. */\r\n"
    "  dvSEP = IIF(POSITION('/' IN COALESCE(PATHTEXT, '')) > 0, '/', '\\');\r\n"
    "\r\n"
    "  /* DATALISTテーブルへレコードを追加する */\r\n"
    "  /* （レコード件数が引数で指定されたMAXCNT値になるまで） */\r\n"
    "  WHILE (dvCNT < MAXCNT) DO\r\n"
    "  BEGIN\r\n"
    "    dvCNT = dvCNT + 1;\r\n"
    "    /* ファイルパスの生成用 */\r\n"
    "    dvWK = dvCNT + 10000;\r\n"
    "    REC = dvCNT;\r\n"
    "    PASNAME = PATHTEXT || dvSEP || F_RIGHT(dvWK, 4);\r\n"
    "    INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE,\r\n"
    "                          CODETYPE, NENDO, KISHU, KIMATU)\r\n"
    "    VALUES (:REC, 10000, '', '', :PASNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');\r\n"
    "    SUSPEND;\r\n"
    "  END\r\n"
    "END ^";

}  // namespace

int UpdateProc() {
    // RECREATE makes the four INSERTs start from an empty GENGO. They name no columns, so their
    // values depend on the order GNAME, GSIGN, STARTDATE, YEAROFFSET.
    std::vector<std::string> body{
        "RECREATE TABLE GENGO (\r\n"
        "  GNAME       VARCHAR(10) CHARACTER SET SJIS_0208 DEFAULT '',\r\n"
        "  GSIGN       VARCHAR(2) CHARACTER SET ASCII DEFAULT '',\r\n"
        "  STARTDATE   TIMESTAMP,\r\n"
        "  YEAROFFSET  INTEGER DEFAULT 0\r\n"
        ");",
        "INSERT INTO GENGO VALUES('明治','M','1868/09/08',1868);",
        "INSERT INTO GENGO VALUES('大正','T','1912/07/30',1912);",
        "INSERT INTO GENGO VALUES('昭和','S','1926/12/25',1926);",
        "INSERT INTO GENGO VALUES('平成','H','1989/01/08',1989);",
        "COMMIT;",
    };
    for (const char* t : {"DATALIST", "SERVERDATALIST", "CHILD_DATALIST", "CHILD_SERVERDATALIST"})
        body.push_back(std::string("ALTER TABLE ") + t + " ADD DATACODE VARCHAR(10) CHARACTER SET ASCII DEFAULT '';");
    // The DEFAULT of the added column serves new rows; rows already there would read NULL, so they
    // are given the same value here, after the column exists in all four tables.
    for (const char* t : {"DATALIST", "SERVERDATALIST", "CHILD_DATALIST", "CHILD_SERVERDATALIST"})
        body.push_back(std::string("UPDATE ") + t + " SET DATACODE='';");
    body.push_back("COMMIT;");
    // The procedure needs the ^ end mark for the semicolons in its body. With a highest REC of 3
    // and MAXCNT 5 it inserts 4 and 5, passing 10004 and 10005 to F_RIGHT for the path; gaps below
    // 3 stay, and a highest REC of 5 or more inserts nothing. SUSPEND hands back one row at a
    // time, so a caller must SELECT from it and fetch to the end to get all the slots.
    body.insert(body.end(), {"SET TERM ^ ;", kDataListInsert, "SET TERM ; ^", "COMMIT;"});
    // Clears the numbers the loop is about to insert, 11 to 20, so that none collides; whatever
    // was stored above 10 is lost, while 1 to 10 stay.
    body.push_back("DELETE FROM USERCODE WHERE RECNO>10;");
    for (int rec = 11; rec <= 20; ++rec)
        body.push_back("INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE,INIDAT1,INIDAT2,INIDAT3,INIDAT4,INIDAT5,INIDAT6,"
                       "INIDAT7,INIDAT8)\r\nVALUES(" +
                       std::to_string(rec) + ",'',0,0,'','','','','','','','');");
    body.push_back("COMMIT;");
    char systemIni[80];
    // The finished text has 67 characters and fits the 80-byte buffer with its end mark; snprintf
    // would cut a longer one without an error. If no row has REC 10 and RESERVE1 1, the UPDATE
    // changes nothing and still succeeds.
    std::snprintf(systemIni, sizeof systemIni, "UPDATE SYSTEMINI SET RESERVE2=63 \r\nWHERE (REC=%d) AND (RESERVE1=1);", 10);
    body.push_back(systemIni);
    body.push_back("COMMIT;");
    return dbupdate::RunInlineStep(0, {4, 0, 0}, false, body);
}

}  // namespace w7SystemDbUpdate400
