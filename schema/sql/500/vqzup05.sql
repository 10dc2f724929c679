/* Step 5.0.0, every data set: nothing further. */
