/*
  Generation 0 of the system database: the database as it stood before the first update step,
  built as sysdb.sql followed by this script. Each update step adds its own VERSION row; what a
  step creates is taken away here, and what the first steps drop of the previous generation is
  added here.
*/

/* 5.0.0: the place-aware form of SP_DATALIST_INSERT (4.0.0 creates the first form). */
DROP PROCEDURE SP_DATALIST_INSERT;
/* 0.3.1 creates the version-row trigger. */
DROP TRIGGER VERSION_REC;

/* 5.0.0: data places and their data list. */
DROP TABLE DATALIST_EX;
DROP TABLE DATAPLACEMAN;
/* 8.0.2 (its file): the processing control by process. */
DROP TABLE JOBCONTROL2;
/* 0.3.1: search conditions; 3.0.5: child data sets; 4.0.0: eras. */
DROP TABLE KENSAKUJYOKEN;
DROP TABLE CHILD_SERVERDATALIST;
DROP TABLE CHILD_DATALIST;
DROP TABLE GENGO;
/* 0.3.1 replaces the shared-server data list of the previous generation. */
DROP TABLE SERVERDATALIST;

/* The columns the steps add to the data list: 0.3.1, 3.0.0, 4.0.0, 4.0.2, 11.0.1, 12.0.0. */
ALTER TABLE DATALIST
  DROP VER_TEXT, DROP KYOYULOCK,
  DROP UPDATE_LOCK, DROP GASSAN,
  DROP DATACODE,
  DROP DATA_STATUS, DROP YOBI1, DROP YOBI2, DROP YOBI3,
  DROP CLOUD,
  DROP READ_ONLY;
/* 8.0.0 and 10.0.4 (their files). */
ALTER TABLE OPERATOR DROP MYNUMBER_ADM, DROP SHONIN;
COMMIT;

/* The shared-server data list of the previous generation, numbered by its trigger. */
CREATE TABLE SERVERDATALIST (
  SVREC    INTEGER NOT NULL,
  GROUPID  INTEGER,
  ENTTEXT  VARCHAR(20) CHARACTER SET SJIS_0208,
  PASNAME  VARCHAR(128) CHARACTER SET SJIS_0208,
  CONSTRAINT PK_SERVERDATALIST_OLD PRIMARY KEY (SVREC)
);

SET TERM ^ ;
CREATE TRIGGER SERVERDATALIST_NO FOR SERVERDATALIST
ACTIVE BEFORE INSERT POSITION 0
AS
DECLARE VARIABLE NO_WK INTEGER;
BEGIN
  SELECT MAX(SVREC) FROM SERVERDATALIST INTO :NO_WK;
  NEW.SVREC = COALESCE(NO_WK, 0) + 1;
END^
SET TERM ; ^
COMMIT;

/* 0.3.2 adds the system operator; 4.0.0 gives the code systems slots 11 to 20. */
DELETE FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 1;
DELETE FROM USERCODE WHERE RECNO > 10;
DELETE FROM VERSION;
COMMIT;
