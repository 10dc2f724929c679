/* Step 4.0.2, every data set: nothing further. */
