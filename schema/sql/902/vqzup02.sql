/* Step 9.0.2, every data set: nothing further. */
