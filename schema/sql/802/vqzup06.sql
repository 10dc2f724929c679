/* Step 8.0.2, every data set: nothing further. */
