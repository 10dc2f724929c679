// System-database update step 3.0.5: the child data sets of merged data sets, of the standard data
// folder and of shared servers.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate305 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "データ合算機能の追加";
    r.Description = "データの合算処理が可能になります。";
}

// RECREATE TABLE drops a table of that name first, so the statements work whether or not the two
// tables exist, but rows already in them are lost. The parents must be there before: the foreign
// keys refer to DATALIST and SERVERDATALIST, the latter by the three-column primary key that step
// 0.3.1 gives it. The closing COMMIT stands before the version row, so the tables stay even if
// writing that row fails.
int UpdateProc() {
    // ROWNO tells apart the children of one parent: a DATALIST row with REC 5 can have (5,1) and
    // (5,2), but not (5,1) twice. Deleting that parent deletes both, and changing its REC to 8
    // makes them (8,1) and (8,2). For shared servers the cascade runs in two stages: deleting a
    // USERGROUP row removes its SERVERDATALIST entries through the key from 0.3.1, and these take
    // their children along.
    return dbupdate::RunInlineStep(
        0, {3, 0, 5}, false,
        {"RECREATE TABLE CHILD_DATALIST (\r\n"
         "  REC          INTEGER NOT NULL,\r\n"
         "  ROWNO        INTEGER NOT NULL,\r\n"
         "  GROUPID      INTEGER DEFAULT 10000,\r\n"
         "  ENTTEXT      VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  SHOUGOU      VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  PASNAME      VARCHAR(127) CHARACTER SET SJIS_0208,\r\n"
         "  NETDRIVE     INTEGER,\r\n"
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
         "  KYOYULOCK    INTEGER DEFAULT 0,\r\n"
         "  UPDATE_LOCK  INTEGER DEFAULT 0,\r\n"
         "  GASSAN       INTEGER DEFAULT 0,\r\n"
         "  CONSTRAINT PK_CHILD_DATALIST PRIMARY KEY (REC, ROWNO),\r\n"
         "  CONSTRAINT FK_CHILD_DATALIST FOREIGN KEY (REC) REFERENCES DATALIST (REC)\r\n"
         "    ON UPDATE CASCADE ON DELETE CASCADE\r\n"
         ");",
         "RECREATE TABLE CHILD_SERVERDATALIST (\r\n"
         "  GROUPID      INTEGER NOT NULL,\r\n"
         "  DRIVELETTER  VARCHAR(1) CHARACTER SET ASCII NOT NULL,\r\n"
         "  REC          INTEGER NOT NULL,\r\n"
         "  ROWNO        INTEGER NOT NULL,\r\n"
         "  ENTTEXT      VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  SHOUGOU      VARCHAR(20) CHARACTER SET SJIS_0208,\r\n"
         "  PASNAME      VARCHAR(127) CHARACTER SET SJIS_0208,\r\n"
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
         "  UPDATE_LOCK  INTEGER DEFAULT 0,\r\n"
         "  GASSAN       INTEGER DEFAULT 0,\r\n"
         "  CONSTRAINT PK_CHILD_SERVERDATALIST PRIMARY KEY (GROUPID, DRIVELETTER, REC, ROWNO),\r\n"
         "  CONSTRAINT FK_CHILD_SERVERDATALIST FOREIGN KEY (GROUPID, DRIVELETTER, REC)\r\n"
         "    REFERENCES SERVERDATALIST (GROUPID, DRIVELETTER, REC) ON UPDATE CASCADE ON DELETE CASCADE\r\n"
         ");",
         "COMMIT;"});
}

}  // namespace w7SystemDbUpdate305
