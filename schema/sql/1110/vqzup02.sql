/* Step 11.1.0: nothing further (the stored code of the kind comes in vqzup01.sql of this folder or vqzup03.sql of 1101). */
/* Medical data keep no facility-group prior-year procedure (step 1.0.1 gave every data set one). */
DROP PROCEDURE SP_KANENDO_GROUPZANDAKA;
COMMIT;
/* Medical data keep no closing-form trial balance (step 2.0.0 gave every data set one). */
DROP PROCEDURE SP_SISANHYO_KESSAN;
COMMIT;
