/* 7.0.4: the specified taxable purchases live in the company databases; the system database
   only records the version. */
