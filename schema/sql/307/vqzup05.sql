/* Step 3.0.7, medical data: nothing further. */
