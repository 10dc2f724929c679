/* Step 12.0.0, every data set: nothing further. */
