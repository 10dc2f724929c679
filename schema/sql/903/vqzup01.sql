/* Step 9.0.3, data other than medical data: nothing further. */
