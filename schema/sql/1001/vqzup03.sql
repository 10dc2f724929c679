/* Step 10.0.1, data other than medical data: nothing further. */
