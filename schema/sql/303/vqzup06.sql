/* Step 3.0.3, medical data: nothing further. */
