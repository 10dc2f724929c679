/* Step 9.0.5, medical data: nothing further. */
