/* Step 3.0.1, every data set: nothing further. */
