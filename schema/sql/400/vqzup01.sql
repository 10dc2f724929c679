/* Step 4.0.0, every data set: the business column of the cash-flow statement lines. */
ALTER TABLE CASHFMST ADD CM_JIGYOU INTEGER DEFAULT 0;
COMMIT;
