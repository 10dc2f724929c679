/* Step 3.0.4, every data set: nothing further. */
