/* Step 7.0.0, every data set: nothing further. */
