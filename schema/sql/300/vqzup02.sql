/* Step 3.0.0, every data set: nothing further. */
