/* Step 7.0.4, medical data: nothing further. */
