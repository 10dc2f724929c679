/* Step 3.0.4, data without the trigger KAMOKUMST_AFTER_UPDATE2: nothing further. */
