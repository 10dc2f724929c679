/* Step 6.0.0, every data set: nothing further. */
