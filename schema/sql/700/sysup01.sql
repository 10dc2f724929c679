/* 7.0.0: the system database keeps its tables; the step itself refreshes the office
   information of settings row 10 before this file. */
