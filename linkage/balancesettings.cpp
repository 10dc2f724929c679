#include "linkage/balancesettings.h"

namespace linkage {

namespace {
BalanceSettings& stored() {
    static BalanceSettings s;
    return s;
}
}  // namespace

BalanceSettings currentBalanceSettings() { return stored(); }

void setCurrentBalanceSettings(const BalanceSettings& settings) { stored() = settings; }

}  // namespace linkage
