/* Step 11.0.1, every data set: nothing further (the shared stored code comes in vqzup01.sql). */
