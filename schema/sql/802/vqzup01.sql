/* Step 8.0.2, data other than medical data: nothing further. */
