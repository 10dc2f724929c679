// System-database update step 0.3.1: the version-row trigger, the shared-server data list in its
// new form and the search conditions of the data list.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate031 {

// The version stands twice: here in the record, and in UpdateProc, which passes it on for the
// version row; the two must agree.
void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "共有サーバー機能の追加";
    r.Description = "共有サーバー機能を追加します。";
}

// The trigger body holds semicolons, so SET TERM makes ^ the end mark until "SET TERM ;^" restores
// the semicolon. The trigger numbers VERSION rows itself: an empty table has no MAX(REC) and gives
// 1, a highest REC of 7 gives 8, and a REC named in the INSERT is overwritten. Because the version
// row comes after the body, this step's own row is already numbered this way.
int UpdateProc() {
    // SERVERDATALIST is dropped and built anew, so its old rows are not carried over. Its foreign
    // key needs USERGROUP to exist with GROUPID as a primary or unique key; renumbering or
    // deleting a group then carries over to its entries. KENSAKUJYOKEN holds at most one row for a
    // pair of OPCODE and LISTTYPE.
    return dbupdate::RunInlineStep(
        0, {0, 3, 1}, false,
        {"SET TERM ^ ;",
         "CREATE TRIGGER VERSION_REC FOR VERSION\r\n"
         "ACTIVE BEFORE INSERT POSITION 0\r\n"
         "AS\r\n"
         "DECLARE VARIABLE REC_WK INTEGER;\r\n"
         "BEGIN\r\n"
         "  SELECT MAX(REC) FROM VERSION INTO :REC_WK;\r\n"
         "  IF (REC_WK IS NULL) THEN\r\n"
         "    NEW.REC = 1;\r\n"
         "  ELSE\r\n"
         "    NEW.REC = REC_WK + 1;\r\n"
         "END ^",
         "SET TERM ;^",
         "ALTER TABLE DATALIST\r\n"
         "  ADD VER_TEXT  VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  ADD KYOYULOCK INTEGER DEFAULT 0;",
         "DROP TRIGGER SERVERDATALIST_NO;",
         "ALTER TABLE SERVERDATALIST DROP GROUPID;",
         "DROP TABLE SERVERDATALIST;",
         "CREATE TABLE SERVERDATALIST (\r\n"
         "  GROUPID      INTEGER NOT NULL,\r\n"
         "  DRIVELETTER  VARCHAR(1) CHARACTER SET ASCII NOT NULL,\r\n"
         "  REC          INTEGER NOT NULL,\r\n"
         "  ENTTEXT      VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  SHOUGOU      VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  PASNAME      VARCHAR(128) CHARACTER SET SJIS_0208,\r\n"
         "  DATATYPE     INTEGER,\r\n"
         "  CODETYPE     INTEGER,\r\n"
         "  NENDO        INTEGER,\r\n"
         "  KISHU        TIMESTAMP,\r\n"
         "  KIMATU       TIMESTAMP,\r\n"
         "  DATALOCK     INTEGER DEFAULT 0,\r\n"
         "  TANTOU       INTEGER DEFAULT 0,\r\n"
         "  VER_MAJOR    INTEGER DEFAULT 0,\r\n"
         "  VER_MINOR1   INTEGER DEFAULT 0,\r\n"
         "  VER_MINOR2   INTEGER DEFAULT 0,\r\n"
         "  VER_TEXT     VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  CONSTRAINT PK_SERVERDATALIST PRIMARY KEY (GROUPID, DRIVELETTER, REC)\r\n"
         ");\r\n"
         "ALTER TABLE SERVERDATALIST ADD CONSTRAINT FK_SERVERDATALIST_GROUP FOREIGN KEY (GROUPID)\r\n"
         "  REFERENCES USERGROUP (GROUPID) ON UPDATE CASCADE ON DELETE CASCADE;",
         "CREATE TABLE KENSAKUJYOKEN (\r\n"
         "  OPCODE      INTEGER NOT NULL,\r\n"
         "  LISTTYPE    INTEGER NOT NULL,\r\n"
         "  JYOKENUSE   INTEGER,\r\n"
         "  DATATYPE    INTEGER,\r\n"
         "  CODETYPE    INTEGER,\r\n"
         "  DATACODE    VARCHAR(10) CHARACTER SET ASCII,\r\n"
         "  DATANAME    VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  TANTO       INTEGER,\r\n"
         "  DATAVER     VARCHAR(10) CHARACTER SET ASCII,\r\n"
         "  SEIHINNAME  VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  SORTCOL     INTEGER,\r\n"
         "  SORTTYPE    INTEGER,\r\n"
         "  CONSTRAINT PK_KENSAKUJYOKEN PRIMARY KEY (OPCODE, LISTTYPE)\r\n"
         ");"});
}

}  // namespace w7SystemDbUpdate031
