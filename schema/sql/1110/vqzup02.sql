/* Step 11.1.0: nothing further (the stored code of the kind comes in vqzup01.sql of this folder or vqzup03.sql of 1101). */
