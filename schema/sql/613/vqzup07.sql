/* Step 6.1.3, every data set: nothing further. */
