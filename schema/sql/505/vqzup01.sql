/* Step 5.0.5, every data set: nothing further. */
