/* Step 10.0.1, every data set: nothing further. */
