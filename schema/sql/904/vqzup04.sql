/* Step 9.0.4, data other than medical data: nothing further. */
