/* Step 4.0.0, every data set: nothing further. */
