/* Step 5.0.0, partner editions: nothing further. */
