/* Step 4.0.0, medical data: nothing further. */
