/* Step 7.0.4, data other than medical data: nothing further. */
