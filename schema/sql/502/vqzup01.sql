/* Step 5.0.2, data other than medical data: nothing further. */
