/*
 * Provides the ordered update step lists, one for the system database and one for the company
 * databases. Each entry is a record filled by the Describe function of one step class, called
 * through a small template. Calling a list function only describes the steps and returns the
 * records by value; whoever receives them decides which to run.
 */
#include "dbupdate/updatesteps.h"

// Element i of each list is the i-th step of its database in version order.
namespace {
// Takes the Describe function as a template argument, so a step class whose Describe is missing or
// has another signature stops the build instead of failing during an update.
template <void (*Describe)(TDbUpdateListRec&)>
TDbUpdateListRec describe() {
    // Starts from a fresh record for each step, so nothing carries over from the step before, and
    // a field that Describe leaves alone keeps its initial value.
    TDbUpdateListRec r;
    Describe(r);
    return r;
}
}  // namespace

// The numbers have gaps, and a number may occur in both lists for two separate steps, as 031 does.
// An index into this list therefore says nothing about the company list. A new step belongs at the
// place of its version, which is the end for a newer one.
TArrayDbUpdateListRec SystemDbUpdateSteps() {
    return {
        describe<w7SystemDbUpdate031::Describe>(),
        describe<w7SystemDbUpdate032::Describe>(),
        describe<w7SystemDbUpdate033::Describe>(),
        describe<w7SystemDbUpdate101::Describe>(),
        describe<w7SystemDbUpdate300::Describe>(),
        describe<w7SystemDbUpdate305::Describe>(),
        describe<w7SystemDbUpdate307::Describe>(),
        describe<w7SystemDbUpdate400::Describe>(),
        describe<w7SystemDbUpdate402::Describe>(),
        describe<w7SystemDbUpdate500::Describe>(),
        describe<w7SystemDbUpdate700::Describe>(),
        describe<w7SystemDbUpdate704::Describe>(),
        describe<w7SystemDbUpdate800::Describe>(),
        describe<w7SystemDbUpdate802::Describe>(),
        describe<w7SystemDbUpdate904::Describe>(),
        describe<w7SystemDbUpdate1004::Describe>(),
        describe<w7SystemDbUpdate1101::Describe>(),
        describe<w7SystemDbUpdate1200::Describe>(),
    };
}

// Braced elements are evaluated from left to right, so the records come out in the written order.
// The order goes by version and not by the text of the name: 905 stands before 1000, which sorting
// by name would reverse. Since the records are built again on each call, a Describe that depends
// on a global setting sees its value at that moment.
TArrayDbUpdateListRec UserDbUpdateSteps() {
    return {
        describe<w7UserDbUpdate011::Describe>(),
        describe<w7UserDbUpdate012::Describe>(),
        describe<w7UserDbUpdate013::Describe>(),
        describe<w7UserDbUpdate014::Describe>(),
        describe<w7UserDbUpdate015::Describe>(),
        describe<w7UserDbUpdate020::Describe>(),
        describe<w7UserDbUpdate021::Describe>(),
        describe<w7UserDbUpdate022::Describe>(),
        describe<w7UserDbUpdate030::Describe>(),
        describe<w7UserDbUpdate031::Describe>(),
        describe<w7UserDbUpdate032::Describe>(),
        describe<w7UserDbUpdate033::Describe>(),
        describe<w7UserDbUpdate034::Describe>(),
        describe<w7UserDbUpdate040::Describe>(),
        describe<w7UserDbUpdate041::Describe>(),
        describe<w7UserDbUpdate100::Describe>(),
        describe<w7UserDbUpdate101::Describe>(),
        describe<w7UserDbUpdate102::Describe>(),
        describe<w7UserDbUpdate103::Describe>(),
        describe<w7UserDbUpdate105::Describe>(),
        describe<w7UserDbUpdate200::Describe>(),
        describe<w7UserDbUpdate204::Describe>(),
        describe<w7UserDbUpdate300::Describe>(),
        describe<w7UserDbUpdate301::Describe>(),
        describe<w7UserDbUpdate303::Describe>(),
        describe<w7UserDbUpdate304::Describe>(),
        describe<w7UserDbUpdate306::Describe>(),
        describe<w7UserDbUpdate307::Describe>(),
        describe<w7UserDbUpdate400::Describe>(),
        describe<w7UserDbUpdate402::Describe>(),
        describe<w7UserDbUpdate500::Describe>(),
        describe<w7UserDbUpdate502::Describe>(),
        describe<w7UserDbUpdate505::Describe>(),
        describe<w7UserDbUpdate600::Describe>(),
        describe<w7UserDbUpdate610::Describe>(),
        describe<w7UserDbUpdate613::Describe>(),
        describe<w7UserDbUpdate700::Describe>(),
        describe<w7UserDbUpdate702::Describe>(),
        describe<w7UserDbUpdate703::Describe>(),
        describe<w7UserDbUpdate704::Describe>(),
        describe<w7UserDbUpdate800::Describe>(),
        describe<w7UserDbUpdate802::Describe>(),
        describe<w7UserDbUpdate803::Describe>(),
        describe<w7UserDbUpdate900::Describe>(),
        describe<w7UserDbUpdate901::Describe>(),
        describe<w7UserDbUpdate902::Describe>(),
        describe<w7UserDbUpdate903::Describe>(),
        describe<w7UserDbUpdate904::Describe>(),
        describe<w7UserDbUpdate905::Describe>(),
        describe<w7UserDbUpdate1000::Describe>(),
        describe<w7UserDbUpdate1001::Describe>(),
        describe<w7UserDbUpdate1003::Describe>(),
        describe<w7UserDbUpdate1004::Describe>(),
        describe<w7UserDbUpdate1005::Describe>(),
        describe<w7UserDbUpdate1100::Describe>(),
        describe<w7UserDbUpdate1101::Describe>(),
        describe<w7UserDbUpdate1110::Describe>(),
        describe<w7UserDbUpdate1200::Describe>(),
    };
}
