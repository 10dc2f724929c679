/* Step 7.0.0, medical data: nothing further. */
