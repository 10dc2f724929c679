/* Step 9.0.0, medical data: nothing further. */
