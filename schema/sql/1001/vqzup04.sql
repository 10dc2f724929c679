/* Step 10.0.1, medical data: nothing further. */
