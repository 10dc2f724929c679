/* The journal total triggers and the journal-entry procedures, on the fixture's three entries. */

/* Two lines per entry with REC 2 x SWKREC - 1 and 2 x SWKREC; user codes became account codes. */
EXECUTE PROCEDURE CHECK_EQ('journal lines', (SELECT COUNT(*) FROM SIWAKE), 6);
EXECUTE PROCEDURE CHECK_TRUE('debit line of entry 1',
  (SELECT IIF(TAISHAKU = 1 AND SWKREC = 1 AND SWKNO = 1 AND KCODE = '1112' AND HCODE = '001'
              AND R_KCODE = '4101' AND R_BCODE = '00' AND NUK = 11000 AND R_NUK = 10000 AND R_ZEI = 1000, 1, 0)
   FROM SIWAKE WHERE REC = 1));
EXECUTE PROCEDURE CHECK_TRUE('credit line of entry 1',
  (SELECT IIF(TAISHAKU = 2 AND KCODE = '4101' AND BCODE = '00' AND R_KCODE = '1112' AND NUK = 10000 AND ZEI = 1000, 1, 0)
   FROM SIWAKE WHERE REC = 2));
EXECUTE PROCEDURE CHECK_TRUE('view shows user codes',
  (SELECT IIF(USERCODE = '112' AND R_USERCODE = '801' AND SHONIN_OPCODE = 0, 1, 0) FROM SIWAKE_VIEW WHERE REC = 1));
EXECUTE PROCEDURE CHECK_EQ('entry serial of the facility', (SELECT SITREC FROM SIWAKE WHERE REC = 5), 3);
EXECUTE PROCEDURE CHECK_EQ('entry count', (SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '), 3);

/* Totals per facility, account, sub-account, department and period. */
EXECUTE PROCEDURE CHECK_EQ('bank 001 debit p1', (SELECT KAR_NUK + KAR_TAX FROM KAMOKU_MS
  WHERE SCODE = ' ' AND KCODE = '1112' AND HCODE = '001' AND BCODE = ' ' AND MNUM = 1), 11000);
EXECUTE PROCEDURE CHECK_EQ('sales 00 credit p1 net', (SELECT KAS_NUK FROM KAMOKU_MS
  WHERE KCODE = '4101' AND BCODE = '00' AND MNUM = 1), 10000);
EXECUTE PROCEDURE CHECK_EQ('sales 00 credit p1 tax', (SELECT KAS_TAX FROM KAMOKU_MS
  WHERE KCODE = '4101' AND BCODE = '00' AND MNUM = 1), 1000);
EXECUTE PROCEDURE CHECK_EQ('cash credit p2', (SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE = '1101' AND MNUM = 2), 5500);
EXECUTE PROCEDURE CHECK_EQ('output tax of 00 p1', (SELECT KAS FROM KAMOKU_TAX
  WHERE SCODE = ' ' AND BCODE = '00' AND KKUBUN = 1 AND MNUM = 1), 1000);
EXECUTE PROCEDURE CHECK_EQ('input tax p2', (SELECT KAR FROM KAMOKU_TAX
  WHERE SCODE = ' ' AND BCODE = ' ' AND KKUBUN = 2 AND MNUM = 2), 500);
EXECUTE PROCEDURE CHECK_EQ('debits equal credits',
  (SELECT SUM(KAR_NUK + KAR_TAX) - SUM(KAS_NUK + KAS_TAX) FROM KAMOKU_MS), 0);

/* Changing the amount writes a new version; the totals follow. */
EXECUTE PROCEDURE CHECK_TRUE('change of entry 2',
  (SELECT IIF(UPREC = 0 AND NEWREC = 7 AND NEWSWKREC = 4 AND NEWSWKNO = 2, 1, 0)
   FROM SP_SIWAKE_UPD(3, 2, 2, 0, '2024-04-12', 1, 0, 1, 0, 0, 0, ' ',
     '1100', '101', ' ', ' ', '現金', '', '', 910, 0, 0, 4400, 0, 0, 0,
     '4100', '801', ' ', '01', '売上高', '', '営業部', 110, 1, 3, 4000, 400, 10, 0,
     4400, 400, 0, 1, 0, 0, 0, '売上', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000011)));
EXECUTE PROCEDURE CHECK_EQ('old lines are history', (SELECT COUNT(*) FROM SIWAKE WHERE SWKREC = 2 AND DELFLG = 2), 2);
EXECUTE PROCEDURE CHECK_EQ('sales 01 after the change', (SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE = '4101' AND BCODE = '01' AND MNUM = 1), 4000);
EXECUTE PROCEDURE CHECK_EQ('cash debit after the change', (SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '1101' AND MNUM = 1), 4400);
EXECUTE PROCEDURE CHECK_EQ('serial kept', (SELECT SITREC FROM SIWAKE WHERE REC = 7), 2);
EXECUTE PROCEDURE CHECK_EQ('count unchanged', (SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '), 3);
COMMIT;

/* The old version is no longer current: -2 with the current debit line. */
EXECUTE PROCEDURE CHECK_TRUE('changed meanwhile',
  (SELECT IIF(UPREC = -2 AND NEWREC = 7, 1, 0)
   FROM SP_SIWAKE_UPD(3, 2, 2, 0, '2024-04-12', 1, 0, 1, 0, 0, 0, ' ',
     '1100', '101', ' ', ' ', '現金', '', '', 910, 0, 0, 9900, 0, 0, 0,
     '4100', '801', ' ', '01', '売上高', '', '営業部', 110, 1, 3, 9000, 900, 10, 0,
     9900, 900, 0, 1, 0, 0, 0, '売上', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000011)));
EXECUTE PROCEDURE CHECK_EQ('nothing written', (SELECT COUNT(*) FROM SIWAKE), 8);

/* A change of the comment alone stays in place. */
EXECUTE PROCEDURE CHECK_TRUE('comment changed in place',
  (SELECT IIF(UPREC = 0 AND NEWREC = 7 AND NEWSWKREC = 4, 1, 0)
   FROM SP_SIWAKE_UPD(7, 4, 2, 0, '2024-04-12', 1, 0, 1, 0, 0, 0, ' ',
     '1100', '101', ' ', ' ', '現金', '', '', 910, 0, 0, 4400, 0, 0, 0,
     '4100', '801', ' ', '01', '売上高', '', '営業部', 110, 1, 3, 4000, 400, 10, 0,
     4400, 400, 0, 1, 0, 0, 0, '売上', 0, '', 0, 0, 0, 0, 0, NULL, '確認済', '', '', 0, 0, 0, 0, 0, 100000011)));
EXECUTE PROCEDURE CHECK_TRUE('comment written', (SELECT IIF(COMMENT = '確認済', 1, 0) FROM SIWAKE WHERE REC = 8));
EXECUTE PROCEDURE CHECK_EQ('still eight lines', (SELECT COUNT(*) FROM SIWAKE), 8);
COMMIT;

/* Moving entry 3 to another date moves its figures to period 3 and renumbers the entry. */
EXECUTE PROCEDURE CHECK_TRUE('date changed',
  (SELECT IIF(UPREC = 0 AND NEWREC = 9 AND NEWSWKNO = 5, 1, 0)
   FROM SP_SIWAKE_UPD(5, 3, 3, 0, '2024-06-03', 3, 0, 1, 0, 0, 0, ' ',
     '5200', '901', ' ', ' ', '仕入高', '', '', 511, 2, 1, 5000, 500, 10, 0,
     '1100', '101', ' ', ' ', '現金', '', '', 910, 0, 0, 5500, 0, 0, 0,
     5500, 500, 0, 1, 0, 0, 0, '仕入', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000011)));
EXECUTE PROCEDURE CHECK_EQ('purchases p2 emptied', (SELECT KAR_NUK + KAR_TAX FROM KAMOKU_MS WHERE KCODE = '5201' AND MNUM = 2), 0);
EXECUTE PROCEDURE CHECK_EQ('purchases p3', (SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '5201' AND MNUM = 3), 5000);
EXECUTE PROCEDURE CHECK_EQ('input tax moved', (SELECT KAR FROM KAMOKU_TAX WHERE KKUBUN = 2 AND MNUM = 3), 500);
EXECUTE PROCEDURE CHECK_EQ('history renumbered', (SELECT COUNT(*) FROM SIWAKE WHERE SWKNO = 5), 4);
COMMIT;

/* Deleting takes an entry off the totals, restoring it adds it again. */
EXECUTE PROCEDURE CHECK_EQ('delete result', (SELECT RESULT FROM SP_SIWAKE_DEL(1, 100000011)), 0);
EXECUTE PROCEDURE CHECK_EQ('bank after delete', (SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '1112' AND HCODE = '001' AND MNUM = 1), 0);
EXECUTE PROCEDURE CHECK_EQ('output tax after delete', (SELECT KAS FROM KAMOKU_TAX WHERE BCODE = '00' AND KKUBUN = 1 AND MNUM = 1), 0);
EXECUTE PROCEDURE CHECK_EQ('count after delete', (SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '), 2);
EXECUTE PROCEDURE CHECK_TRUE('change of a deleted entry',
  (SELECT IIF(UPREC = -1 AND NEWREC = -1, 1, 0)
   FROM SP_SIWAKE_UPD(1, 1, 1, 0, '2024-04-10', 1, 0, 1, 0, 0, 0, ' ',
     '1100', '112', '001', ' ', '普通預金', 'みずほ', '', 910, 0, 0, 11000, 0, 0, 0,
     '4100', '801', ' ', '00', '売上高', '', '共通', 110, 1, 3, 10000, 1000, 10, 0,
     11000, 1000, 0, 1, 0, 0, 0, '売上', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000011)));
UPDATE SIWAKE SET DELFLG = 0 WHERE SWKREC = 1;
EXECUTE PROCEDURE CHECK_EQ('bank after restore', (SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '1112' AND HCODE = '001' AND MNUM = 1), 11000);
EXECUTE PROCEDURE CHECK_EQ('count after restore', (SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '), 3);
COMMIT;

/* A direct change of a valid line moves its figures too. */
UPDATE SIWAKE SET NUK = 12000, MNUM = 2 WHERE REC = 1;
EXECUTE PROCEDURE CHECK_EQ('bank p1 after edit', (SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '1112' AND HCODE = '001' AND MNUM = 1), 0);
EXECUTE PROCEDURE CHECK_EQ('bank p2 after edit', (SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '1112' AND HCODE = '001' AND MNUM = 2), 12000);
ROLLBACK;

/* The next number of the day, and a new sub-account line created on first use. */
EXECUTE PROCEDURE CHECK_EQ('second entry of the day',
  (SELECT NEWSDAYNUM FROM SP_SIWAKE_INS('2024-04-10', 1, 0, 0, 0, 0, 0, '',
     '1100', '112', '002', '', '普通預金', 'りそな', '', 910, 0, 0, 700, 0, 0, 0,
     '1100', '101', '', '', '現金', '', '', 910, 0, 0, NULL, NULL, 0, 0,
     700, 0, 0, 1, 0, 0, 0, '預入', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000011)), 2);
EXECUTE PROCEDURE CHECK_EQ('credit side without tax figures carries the amount',
  (SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE = '1101' AND HCODE = ' ' AND MNUM = 1), 700);
ROLLBACK;

/* An unknown account, sub-account or period is refused and leaves nothing behind. */
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE VARIABLE R INTEGER;
DECLARE VARIABLE REFUSED INTEGER = 0;
BEGIN
  BEGIN
    SELECT NEWREC FROM SP_SIWAKE_INS('2024-04-10', 1, 0, 0, 0, 0, 0, ' ',
      '1100', '777', ' ', ' ', '', '', '', 910, 0, 0, 100, 0, 0, 0,
      '1100', '101', ' ', ' ', '', '', '', 910, 0, 0, 100, 0, 0, 0,
      100, 0, 0, 1, 0, 0, 0, '', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 1) INTO :R;
    WHEN EXCEPTION E_SIWAKE_ACCOUNT DO REFUSED = REFUSED + 1;
  END
  BEGIN
    INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK)
    VALUES (901, 451, 1, '2024-04-10', 1, ' ', '1112', '999', ' ', 100);
    WHEN EXCEPTION E_SIWAKE_ACCOUNT DO REFUSED = REFUSED + 1;
  END
  BEGIN
    INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK)
    VALUES (903, 452, 1, '2024-04-10', 17, ' ', '1101', ' ', ' ', 100);
    WHEN EXCEPTION E_SIWAKE_PERIOD DO REFUSED = REFUSED + 1;
  END
  IF (REFUSED <> 3) THEN EXCEPTION E_CHECK 'refused entries: ' || REFUSED;
END^
SET TERM ; ^
EXECUTE PROCEDURE CHECK_EQ('nothing added', (SELECT COUNT(*) FROM SIWAKE), 10);

/* Rebuilding the totals from the journal gives the same totals. */
CREATE TABLE CHECK_MS (SCODE VARCHAR(6), KCODE VARCHAR(6), HCODE VARCHAR(6), BCODE VARCHAR(6), MNUM INTEGER,
  D NUMERIC(18,4), C NUMERIC(18,4));
COMMIT;
INSERT INTO CHECK_MS SELECT SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK + KAR_TAX, KAS_NUK + KAS_TAX FROM KAMOKU_MS;
EXECUTE PROCEDURE CHECK_EQ('lines totalled', (SELECT RPCNT FROM SP_SIWAKE_REPAIR), 6);
EXECUTE PROCEDURE CHECK_EQ('same totals after repair',
  (SELECT COUNT(*) FROM KAMOKU_MS M INNER JOIN CHECK_MS C ON (C.SCODE = M.SCODE AND C.KCODE = M.KCODE
     AND C.HCODE = M.HCODE AND C.BCODE = M.BCODE AND C.MNUM = M.MNUM)
   WHERE C.D <> M.KAR_NUK + M.KAR_TAX OR C.C <> M.KAS_NUK + M.KAS_TAX), 0);
EXECUTE PROCEDURE CHECK_EQ('count after repair', (SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '), 3);
COMMIT;

/* The operation history closes the open row of a screen. */
INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME, OPENTIME) VALUES (100000011, '試算表', 'PC-A', CURRENT_TIMESTAMP);
EXECUTE PROCEDURE OPINF_DELETE(100000011, '試算表', '正常終了');
EXECUTE PROCEDURE CHECK_TRUE('history closed',
  (SELECT IIF(STATE = '正常終了' AND CLOSETIME IS NOT NULL AND REC > 0, 1, 0) FROM OPINF WHERE OPCODE = 100000011));
EXECUTE PROCEDURE CHECK_EQ('F_ROUND half up', (SELECT F_ROUND(1234.5) + F_ROUND(-0.5) FROM RDB$DATABASE), 1235);
COMMIT;
