/* Step 8.0.2, medical data: nothing further. */
