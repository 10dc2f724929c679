/* Step 10.0.3, every data set: nothing further. */
