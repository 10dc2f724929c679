/* Step 5.0.5, medical data: nothing further. */
