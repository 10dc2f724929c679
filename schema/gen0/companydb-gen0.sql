/*
  Generation 0 of a company database: the database as it stood before the first update step,
  built as companydb.sql followed by this script (without company-procs.sql and the scripts of
  the kinds: the update steps bring the stored code from the installation's sql folder). What a
  step creates is taken away here, and what the first steps drop of the previous generation is
  added here.
*/
/* step 12.0.0, vqzup01.sql */
DROP INDEX IX_SIWAKE_DELFLG;
UPDATE ACCVERSION SET MAJOR = 0, MINOR1 = 0, MINOR2 = 0, MEMO = '' WHERE REC = 1;
COMMIT;
