/* Step 9.0.0, data other than medical data: nothing further. */
