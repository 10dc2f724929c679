/* Step 12.0.0: the index of the count of deleted and replaced journal entries, as the 12.0.0
   company template has it. */
CREATE INDEX IX_SIWAKE_DELFLG ON SIWAKE (DELFLG, TAISHAKU);
COMMIT;
