// zarufen-rendo: the linkage wizard. No argument, or one argument of four comma-separated items:
// the descriptor the answer goes to, the answer's message number, the function number and the
// file to create. The exit status is the answer: 0 created, 1 cancelled, 2 failed.
#include "linkage/zarufenrendo.h"

int main(int argc, char** argv) { return linkage::RunZarufenRendo(argc, argv); }
