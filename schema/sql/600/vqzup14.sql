/* Step 6.0.0, medical data: nothing further. */
