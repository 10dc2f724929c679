/* Step 12.0.0: the index of the count of deleted and replaced journal entries, and the descending
   index by date and number within the day that finds a new entry's number, as the 12.0.0 company
   template has them. */
CREATE INDEX IX_SIWAKE_DELFLG ON SIWAKE (DELFLG, TAISHAKU);
CREATE DESCENDING INDEX IX_SIWAKE_HIZUKE_D ON SIWAKE (HIZUKE, SDAYNUM);
COMMIT;
