/* Step 7.0.2, every data set: nothing further. */
