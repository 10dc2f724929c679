/* Step 10.0.4, every data set: nothing further. */
