/*
 * A static initialiser registers the reset that empties the hook, so no start-up call has to.
 */
#include "controls/menucallproc.h"

#include "core/accrecord.h"

TMenuCallProc MenuCallProc;

namespace {
const bool resetRegistered = [] {
    registerProcessStateReset([] { MenuCallProc = nullptr; });
    return true;
}();
}  // namespace

int AnswerNoMenu(int, const char*) { return 0; }
