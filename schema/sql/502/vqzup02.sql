/* Step 5.0.2, medical data: nothing further. */
