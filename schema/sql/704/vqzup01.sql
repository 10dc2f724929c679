/* Step 7.0.4, every data set: nothing further. */
