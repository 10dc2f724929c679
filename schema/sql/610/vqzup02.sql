/* Step 6.1.0, every data set: nothing further. */
