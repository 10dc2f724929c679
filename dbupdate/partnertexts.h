#pragma once
// The title and description that the last company steps show in a partner edition.
#include "core/accrecord.h"
#include "dbupdate/updatestep.h"

namespace dbupdate {

inline void ApplyPartnerTexts(TDbUpdateListRec& r) {
    if (OemType != 1 && OemType != 2) return;
    r.Title = "機能強化および不具合修正";
    r.Description = "１）機能強化および不具合の修正（詳しくはＨＰで確認ください）";
}

}  // namespace dbupdate
