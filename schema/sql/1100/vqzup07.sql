/* Step 11.0.0, medical data: nothing further. */
