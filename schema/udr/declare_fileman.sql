-- Blob transfer functions of the file-manager database (table FILETRANS). They live in the UDR
-- module rendo_udr (built from schema/udr, installed into Firebird's plugins/udr folder by
-- scripts/install-udr) and act only on paths below the data roots configured on the database
-- server. Callers pass the path as a bound parameter:
--   INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))
--   SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS
--     WHERE CONTENT_ID=:CONTENT_ID
-- SP_FILETOBLOB answers the file's bytes; SP_BLOBTOFILE writes the blob over the file (through a
-- temporary file beside it) and answers the number of bytes written. A refused path, a missing
-- file or a failed write raises an error.

CREATE OR ALTER FUNCTION SP_FILETOBLOB (
    FILEPATH VARCHAR(1024) CHARACTER SET UTF8)
RETURNS BLOB SUB_TYPE BINARY
EXTERNAL NAME 'rendo_udr!sp_filetoblob' ENGINE UDR;

CREATE OR ALTER FUNCTION SP_BLOBTOFILE (
    FILEPATH VARCHAR(1024) CHARACTER SET UTF8,
    CONTENT BLOB SUB_TYPE BINARY)
RETURNS BIGINT
EXTERNAL NAME 'rendo_udr!sp_blobtofile' ENGINE UDR;
