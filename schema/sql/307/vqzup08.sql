/* Step 3.0.7, every data set: nothing further. */
