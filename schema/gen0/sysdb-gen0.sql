/*
  Generation 0 of the system database: the database as it stood before the first update step,
  built as sysdb.sql followed by this script. Each update step adds its own VERSION row; what a
  step creates is taken away here, and what the first steps drop of the previous generation is
  added here.
*/
DELETE FROM VERSION;
COMMIT;
