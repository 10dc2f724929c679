/* Step 3.0.6, medical data of 377 accounts: nothing further. */
