-- Server-side file procedures of the system database. They live in the UDR module rendo_udr
-- (built from schema/udr, installed into Firebird's plugins/udr folder by scripts/install-udr)
-- and act only on paths below the data roots configured on the database server.
-- Paths are UTF-8 inside; the engine converts them from the connection's character set.

CREATE OR ALTER PROCEDURE FILEOPERATION (
    MODE VARCHAR(10) CHARACTER SET UTF8,
    FILEPATH1 VARCHAR(1024) CHARACTER SET UTF8,
    FILEPATH2 VARCHAR(1024) CHARACTER SET UTF8)
RETURNS (WBOOL INTEGER)
EXTERNAL NAME 'rendo_udr!fileoperation' ENGINE UDR;

CREATE OR ALTER PROCEDURE DIRECTORYTEST (
    MODE VARCHAR(10) CHARACTER SET UTF8,
    FILEPATH1 VARCHAR(1024) CHARACTER SET UTF8)
RETURNS (WBOOL INTEGER)
EXTERNAL NAME 'rendo_udr!directorytest' ENGINE UDR;

CREATE OR ALTER PROCEDURE LONGTOSHORTFILENAME (
    LONGNAME VARCHAR(1024) CHARACTER SET UTF8)
RETURNS (SHORTNAME VARCHAR(1024) CHARACTER SET UTF8)
EXTERNAL NAME 'rendo_udr!longtoshortfilename' ENGINE UDR;
