/* Step 3.0.6, medical data of 567 accounts: nothing further. */
