/* Step 10.0.0, every data set: nothing further. */
