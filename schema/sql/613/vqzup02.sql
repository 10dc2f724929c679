/* Step 6.1.3, medical data: nothing further. */
