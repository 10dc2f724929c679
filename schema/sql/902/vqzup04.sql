/* Step 9.0.2, medical data: nothing further. */
