/* Step 6.1.0, medical data: nothing further. */
