/* Step 7.0.0, data other than medical data: nothing further. */
