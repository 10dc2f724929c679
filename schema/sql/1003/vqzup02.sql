/* Step 10.0.3, medical data: nothing further. */
