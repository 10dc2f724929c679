/* Step 6.1.3, data other than medical data: nothing further. */
