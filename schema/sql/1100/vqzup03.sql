/* Step 11.0.0, every data set: nothing further. */
