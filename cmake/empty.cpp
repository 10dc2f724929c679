// The one source of a library whose folder holds no .cpp file: a static library needs one.
