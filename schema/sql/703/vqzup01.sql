/* Step 7.0.3, medical data: nothing further. */
