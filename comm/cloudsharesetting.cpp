/*
 * Keeps the single hook in a function-local static, created on first use by either function.
 */
#include "comm/cloudsharesetting.h"

namespace {

CloudShareSettingProc& proc() {
    static CloudShareSettingProc p;
    return p;
}

}  // namespace

void SetCloudShareSettingProc(CloudShareSettingProc p) { proc() = std::move(p); }

const CloudShareSettingProc& GetCloudShareSettingProc() { return proc(); }
