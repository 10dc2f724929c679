#include "linkage/dataselectcalls.h"

#include "core/messages.h"

#if __has_include("dataselect/TLogonBox.h")
#include "dataselect/TAppIniCreateBox.h"
#include "dataselect/TLogonBox.h"
#define RENDO_HAVE_DATASELECT 1
#endif

#include <iostream>

namespace linkage {

bool RunLogonBox() {
#ifdef RENDO_HAVE_DATASELECT
    TLogonBox box(nullptr);
    if (!box.Initialized) return false;
    return box.exec() == ui::mrOk;
#else
    std::cerr << "zarufen-rendo: the sign-on dialog is not built\n";
    return false;
#endif
}

bool WriteDefaultSettingsFile() {
#ifdef RENDO_HAVE_DATASELECT
    TAppIniCreateBox box(nullptr);
    if (!box.Initialized) return false;
    return box.WriteAppIni(1);
#else
    return false;
#endif
}

int FetchSharedData(int, DataChoiceProgress*) { return 1; }
int StoreSharedData(DataChoiceProgress*) { return 1; }
void MarkDataListRowInUse(bool) {}

}  // namespace linkage
