/* Step 5.0.0, medical data: nothing further. */
