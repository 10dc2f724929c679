/* Step 9.0.4, every data set: nothing further. */
