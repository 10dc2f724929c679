/* Step 9.0.0, every data set: nothing further. */
