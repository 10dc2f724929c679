/* Step 5.0.5, corporation data of a partner edition: nothing further. */
