/* Step 7.0.3, every data set: nothing further. */
