/* Step 7.0.4, data without the tax code 116: nothing further. */
