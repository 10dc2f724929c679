/* Step 11.0.1, every data set (the shared stored code comes in vqzup01.sql). */
/* The communication folder of step 0.3.1 starts empty in new rows as well. */
ALTER TABLE ACCDEF1 ALTER WEB_HOLDER SET DEFAULT '';
COMMIT;
/* The total-item names of step 1.0.5 with the management-analysis business flag and their lookup by group. */
ALTER TABLE ACCTOTALNAME ADD MB_JIGYOU INTEGER DEFAULT 0;
CREATE INDEX IX_ACCTOTALNAME_KGROUP ON ACCTOTALNAME (KGROUP);
COMMIT;
/* The management-analysis budget of step 2.0.0 starts at 0 in new rows as well. */
ALTER TABLE KAMOKU_MS ALTER RYOSAN SET DEFAULT 0;
COMMIT;
/* The opening balances' delete trigger that step 3.0.7 makes with an empty body is not kept by
   the database of this version. */
DROP TRIGGER KAMOKUSZ_AFTER_DELETE2;
COMMIT;
