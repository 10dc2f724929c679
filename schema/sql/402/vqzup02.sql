/* Step 4.0.2, data other than medical data: nothing further. */
