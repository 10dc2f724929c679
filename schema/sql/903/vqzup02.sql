/* Step 9.0.3, medical data: nothing further. */
