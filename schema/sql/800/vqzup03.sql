/* Step 8.0.0, every data set: nothing further. */
