/* Step 5.0.5, data other than medical data: nothing further. */
