/* Step 9.0.1, every data set: nothing further. */
