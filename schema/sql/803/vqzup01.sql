/* Step 8.0.3, data other than medical data: nothing further. */
