/* Step 4.0.0, medical data: the step adds the exchange-difference lines as 43 and 89; lines of
   the default statement numbered so move to 1043 and 1089 with their accounts. */
UPDATE CASHFMKU SET CM_REC = CM_REC + 1000 WHERE CM_REC IN (43, 89);
UPDATE CASHFMST SET CM_REC = CM_REC + 1000 WHERE CM_REC IN (43, 89);
COMMIT;
