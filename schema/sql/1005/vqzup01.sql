/* Step 10.0.5, every data set: nothing further. */
