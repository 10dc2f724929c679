/* Step 5.0.5, corporation data of the own edition: nothing further. */
