/* 11.0.1: the new era. */
INSERT INTO GENGO VALUES('令和','R','2019/05/01',2019);
COMMIT;
