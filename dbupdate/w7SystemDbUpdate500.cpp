// System-database update step 5.0.0: data places (several data folders of one installation) with
// the data list of the places other than the standard one, the place-aware empty-slot procedure,
// and in a partner edition the code systems of folder 500.
#include "core/accrecord.h"
#include "core/codetaikeiio.h"
#include "core/datamodule.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"
#include "platform/text.h"

#include <array>
#include <cstdio>

namespace w7SystemDbUpdate500 {

// Creates the table of data places and the data list that hangs on it, then fills places 0 to 99.
// In a partner edition UpdateProc first imports the code systems over the DM connection, which is
// closed again before the script is composed. The script then runs in order of dependence: tables,
// foreign keys, procedure, commit, place rows. DataPlaceName supplies the name of place 0 and is
// also visible to other code through the dbupdate namespace.
void Describe(TDbUpdateListRec& r) {
    r.Major = 5;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ｃ／Ｓ版でフォルダ毎にデータを管理する機能を追加";
    r.Description = "１）Ｃ／Ｓ版でフォルダ毎にデータを管理する機能を追加する。";
}

namespace {

// Code systems 1 to 10; slot 7 has no file.
const std::array<const char*, 10> kCodeSystemFiles{"販売業.txt", "製造業.txt", "建設業.txt", "運送業.txt", "病院.txt",
                                                   "その他.txt", "", "個人　一般.txt", "個人　不動産.txt", "個人　医業.txt"};

const char* const kDataPlaceMan = R"sql(CREATE TABLE DATAPLACEMAN (
  REC       INTEGER NOT NULL,
  ORDERKBN  INTEGER DEFAULT 0,
  NAME      VARCHAR(20) CHARACTER SET SJIS_0208 DEFAULT '',
  PATH      VARCHAR(127) CHARACTER SET SJIS_0208 DEFAULT '',
  YOBI1     VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  YOBI2     VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  YOBI3     VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  CONSTRAINT PK_DATAPLACEMAN PRIMARY KEY (REC)
);)sql";

// REC is unique only within one place: places 1 and 2 can both hold a REC 5, so a row must be
// addressed by both key columns.
const char* const kDataListEx = R"sql(CREATE TABLE DATALIST_EX (
  DATAPLACEREC INTEGER NOT NULL,
  REC          INTEGER NOT NULL,
  GROUPID      INTEGER DEFAULT 10000,
  ENTTEXT      VARCHAR(20) CHARACTER SET SJIS_0208 DEFAULT '',
  SHOUGOU      VARCHAR(20) CHARACTER SET SJIS_0208 DEFAULT '',
  PASNAME      VARCHAR(127) CHARACTER SET SJIS_0208 DEFAULT '',
  NETDRIVE     INTEGER DEFAULT 0,
  DATATYPE     INTEGER DEFAULT 0,
  CODETYPE     INTEGER DEFAULT 0,
  NENDO        INTEGER DEFAULT 0,
  KISHU        TIMESTAMP,
  KIMATU       TIMESTAMP,
  DATALOCK     INTEGER DEFAULT 0,
  TANTOU       INTEGER DEFAULT 0,
  VER_MAJOR    INTEGER DEFAULT 0,
  VER_MINOR1   INTEGER DEFAULT 0,
  VER_MINOR2   INTEGER DEFAULT 0,
  VER_TEXT     VARCHAR(20) DEFAULT '',
  KYOYULOCK    INTEGER DEFAULT 0,
  UPDATE_LOCK  INTEGER DEFAULT 0,
  GASSAN       INTEGER DEFAULT 0,
  DATACODE     VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  DATA_STATUS  INTEGER DEFAULT 0,
  YOBI1        VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  YOBI2        VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  YOBI3        VARCHAR(10) CHARACTER SET ASCII DEFAULT '',
  CONSTRAINT PK_DATALIST_EX PRIMARY KEY (DATAPLACEREC, REC)
);)sql";

// Deleting a place also deletes its list rows, and a changed place number is passed on to them.
const char* const kPlaceForeignKey = R"sql(ALTER TABLE DATALIST_EX ADD CONSTRAINT FK_DATALIST_EX_PLACE FOREIGN KEY (DATAPLACEREC)
  REFERENCES DATAPLACEMAN (REC) ON UPDATE CASCADE ON DELETE CASCADE;)sql";

// Deleting a user group removes its list rows too. Group 10000, the column default, must exist
// before a row can be inserted with it.
const char* const kGroupForeignKey = R"sql(ALTER TABLE DATALIST_EX ADD CONSTRAINT FK_DATALIST_EX_GROUP FOREIGN KEY (GROUPID)
  REFERENCES USERGROUP (GROUPID) ON UPDATE CASCADE ON DELETE CASCADE;)sql";

// Numbering continues after the highest REC of the place; gaps below it stay. With a highest REC
// of 3 and MAXCNT 5, rows 4 and 5 are added and returned; if the highest REC has already reached
// MAXCNT, nothing is. Adding 10000 and keeping the last four digits pads the folder number: 4
// becomes 10004, then 0004. SUSPEND hands over one row per fetch, so a caller that selects from
// the procedure must fetch to the end to get all the slots inserted.
const char* const kDataListInsert = R"sql(CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT (
  DATAPLACEREC INTEGER,
  PATHTEXT     VARCHAR(254) CHARACTER SET SJIS_0208,
  MAXCNT       INTEGER)
RETURNS (
  REC          INTEGER,
  PATHNAME     VARCHAR(254) CHARACTER SET SJIS_0208)
AS
DECLARE VARIABLE dvBaseREC INTEGER;
DECLARE VARIABLE dvCNT     INTEGER;
DECLARE VARIABLE dvWK      INTEGER;
DECLARE VARIABLE dvSEP     VARCHAR(1) CHARACTER SET SJIS_0208;
BEGIN
  /* DATALISTテーブルの最大REC値を参照する */
  IF (DATAPLACEREC = 0) THEN
    SELECT MAX(D.REC) FROM DATALIST D INTO :dvBaseREC;
  ELSE
    SELECT MAX(D.REC) FROM DATALIST_EX D WHERE D.DATAPLACEREC = :DATAPLACEREC INTO :dvBaseREC;
  dvBaseREC = COALESCE(dvBaseREC, 0);
  dvCNT = dvBaseREC;
  /* A folder written with "/" is a path of this computer's file system. */
  dvSEP = IIF(POSITION('/' IN COALESCE(PATHTEXT, '')) > 0, '/', '\');

  /* DATALISTテーブルへレコードを追加する */
  /* （レコード件数が引数で指定されたMAXCNT値になるまで） */
  WHILE (dvCNT < MAXCNT) DO
  BEGIN
    dvCNT = dvCNT + 1;
    /* ファイルパスの生成用 */
    dvWK = dvCNT + 10000;
    REC = dvCNT;
    PATHNAME = PATHTEXT || dvSEP || F_RIGHT(dvWK, 4);
    IF (DATAPLACEREC = 0) THEN
      INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE,
                            CODETYPE, NENDO, KISHU, KIMATU)
      VALUES (:REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');
    ELSE
      INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE,
                               DATATYPE, CODETYPE, NENDO, KISHU, KIMATU)
      VALUES (:DATAPLACEREC, :REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30',
              '1899/12/30');
    SUSPEND;
  END
END ^)sql";

// Without a data module or a connection the import is skipped silently and the step still goes on.
void importCodeSystems() {
    if (!DM) return;
    // Disconnected afterwards also when an import throws (a file that cannot be read).
    struct Disconnect {
        ~Disconnect() {
            if (DM && DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
        }
    } disconnect;
    // A connection that is already open is used as it is, but the guard above closes that one as
    // well.
    if (!DM->IBDatabaseDEF.isConnected() && !DM->fnAccDefConnected(SystemDef.HostName, true)) return;
    TCodeTaikeiIO io;
    for (int i = 1; i <= 10; ++i) {
        const std::string name = kCodeSystemFiles[i - 1];
        if (name.empty()) continue;
        // The first import that reports failure ends the loop; later files are not tried.
        if (!io.ImportFile(dbupdate::TUpdateScript::StepFile({5, 0, 0}, name), i)) break;
    }
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. A kanji of
// three bytes thus counts once.
std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

}  // namespace w7SystemDbUpdate500

std::string dbupdate::DataPlaceName(const std::string& sysDir) {
    // The NAME column holds 20 characters; a longer folder gets the fixed name.
    const bool fits = text::toCp932(sysDir).size() <= 40 && w7SystemDbUpdate500::characters(sysDir) <= 20;
    return fits ? sysDir : "標準の場所";
}

namespace w7SystemDbUpdate500 {

int UpdateProc() {
    // An exception from an import leaves the function here, before any of the script exists.
    if (OemType == 1 || OemType == 2) importCodeSystems();
    const std::string sysDir = dbupdate::SqlQuoted(dbupdate::StepSysDir());
    std::vector<std::string> body{kDataPlaceMan, kDataListEx, kPlaceForeignKey, kGroupForeignKey,
                                  "SET TERM ^ ;", kDataListInsert, "SET TERM ; ^", "COMMIT;"};
    // The name is measured on the plain directory and quoted only afterwards, so that quoting
    // cannot change whether it fits.
    body.push_back("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(0,1,'" +
                   dbupdate::SqlQuoted(dbupdate::DataPlaceName(dbupdate::StepSysDir())) + "','" + sysDir + "');");
    // Places 1 to 99 get an empty name and the system directory with two digits appended directly.
    // For n = 7 the values are 07, 08, an empty name and the directory followed by 07; for n = 99
    // the order number grows to 100, as %.2d sets only a minimum width. The directory is joined
    // outside head, so its length cannot overflow the buffer.
    for (int n = 1; n <= 99; ++n) {
        char head[96];
        std::snprintf(head, sizeof head, "INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(%.2d,%.2d,'','", n, n + 1);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%.2d", n);
        body.push_back(head + sysDir + digits + "');");
    }
    body.push_back("COMMIT;");
    if (OemType == 1 || OemType == 2) {
        body.push_back("UPDATE SYSREG SET STEXT='1' WHERE SCODE='試算表集計出力区分';");
        body.push_back("COMMIT;");
    }
    return dbupdate::RunInlineStep(0, {5, 0, 0}, true, body);
}

}  // namespace w7SystemDbUpdate500
