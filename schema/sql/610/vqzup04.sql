/* Step 6.1.0, data other than medical data: nothing further. */
