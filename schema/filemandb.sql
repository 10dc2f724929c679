/*
  File-manager database (vqfileman.fdb): the transfer table through which backup files travel
  between this computer and the database server's computer.

  The functions SP_FILETOBLOB (file -> blob) and SP_BLOBTOFILE (file, blob -> written) that the
  transfer statements call come from the server-side UDR plugin; see README.md for where their
  declarations are added.
*/
SET SQL DIALECT 3;

CREATE TABLE FILETRANS (
  CONTENT_ID  VARCHAR(40) CHARACTER SET ASCII NOT NULL,
  CONTENT     BLOB SUB_TYPE 0,
  CREATED     TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
);

COMMIT;
