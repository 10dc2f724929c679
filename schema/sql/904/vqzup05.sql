/* Step 9.0.4, medical data: nothing further. */
