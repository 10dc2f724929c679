/*
 * Answers single-row reads and updates of the data list by converting between the core's
 * TDataListRow and the controller's TDataListRec. Both calls build a fresh TDataSentakuListCtl,
 * point it at the given place and pass it the row converted by toRec; a read turns the record back
 * with toRow. No state is kept between calls.
 */
#include "dataselect/DataListAccess.h"

#include "core/datamodule.h"
#include "dataselect/TDataSentakuListCtl.h"

// Fields are copied one by one, so a new one has to be added here and in toRow or it is lost on
// the way. LocalFolder becomes LOCALPATH; KIKAN and DISPNAME are not copied but derived, from
// KISHU with KIMATU and from ENTTEXT.
TDataListRec TDataSentakuListAccess::toRec(const TDataListRow& r) {
    TDataListRec x;
    x.REC = r.REC;
    x.ROWNO = r.ROWNO;
    x.GROUPID = r.GROUPID;
    x.DATACODE = r.DATACODE;
    x.ENTTEXT = r.ENTTEXT;
    x.SHOUGOU = r.SHOUGOU;
    x.PASNAME = r.PASNAME;
    x.LOCALPATH = r.LocalFolder;
    x.NETDRIVE = r.NETDRIVE;
    x.DATATYPE = r.DATATYPE;
    x.CODETYPE = r.CODETYPE;
    x.NENDO = r.NENDO;
    x.KISHU = r.KISHU;
    x.KIMATU = r.KIMATU;
    x.KIKAN = PeriodTextOf(r.KISHU, r.KIMATU);
    x.DATALOCK = r.DATALOCK;
    x.TANTOU = r.TANTOU;
    x.VER_MAJOR = r.VER_MAJOR;
    x.VER_MINOR1 = r.VER_MINOR1;
    x.VER_MINOR2 = r.VER_MINOR2;
    x.VER_TEXT = r.VER_TEXT;
    x.KYOYULOCK = r.KYOYULOCK;
    x.UPDATE_LOCK = r.UPDATE_LOCK;
    x.GASSAN = r.GASSAN;
    x.DATA_STATUS = r.DATA_STATUS;
    x.YOBI1 = r.YOBI1;
    x.YOBI2 = r.YOBI2;
    x.YOBI3 = r.YOBI3;
    x.CLOUD = r.CLOUD;
    x.READ_ONLY = r.READ_ONLY;
    x.DISPNAME = r.ENTTEXT;
    return x;
}

// The inverse of toRec, without KIKAN and DISPNAME, which toRec derives again.
TDataListRow TDataSentakuListAccess::toRow(const TDataListRec& x) {
    TDataListRow r;
    r.REC = x.REC;
    r.ROWNO = x.ROWNO;
    r.GROUPID = x.GROUPID;
    r.DATACODE = x.DATACODE;
    r.ENTTEXT = x.ENTTEXT;
    r.SHOUGOU = x.SHOUGOU;
    r.PASNAME = x.PASNAME;
    r.LocalFolder = x.LOCALPATH;
    r.NETDRIVE = x.NETDRIVE;
    r.DATATYPE = x.DATATYPE;
    r.CODETYPE = x.CODETYPE;
    r.NENDO = x.NENDO;
    r.KISHU = x.KISHU;
    r.KIMATU = x.KIMATU;
    r.DATALOCK = x.DATALOCK;
    r.TANTOU = x.TANTOU;
    r.VER_MAJOR = x.VER_MAJOR;
    r.VER_MINOR1 = x.VER_MINOR1;
    r.VER_MINOR2 = x.VER_MINOR2;
    r.VER_TEXT = x.VER_TEXT;
    r.KYOYULOCK = x.KYOYULOCK;
    r.UPDATE_LOCK = x.UPDATE_LOCK;
    r.GASSAN = x.GASSAN;
    r.DATA_STATUS = x.DATA_STATUS;
    r.YOBI1 = x.YOBI1;
    r.YOBI2 = x.YOBI2;
    r.YOBI3 = x.YOBI3;
    r.CLOUD = x.CLOUD;
    r.READ_ONLY = x.READ_ONLY;
    return r;
}

// The row is both input and output: its incoming values go to the controller in the record, and it
// is overwritten only when a record was found. On false the caller's row is unchanged.
bool TDataSentakuListAccess::readRowByPath(const TDataListPlace& place, TDataListRow& row) {
    TDataSentakuListCtl ctl;
    ctl.ConnectKind = place.ConnectKind;
    ctl.SetDataPlace(place.DataPlace);
    TDataListRec rec = toRec(row);
    ctl.GetDataListRecord(1, rec, false);
    if (!ctl.LastFound()) return false;
    row = toRow(rec);
    return true;
}

bool TDataSentakuListAccess::updateRow(const TDataListPlace& place, const TDataListRow& row) {
    TDataSentakuListCtl ctl;
    ctl.ConnectKind = place.ConnectKind;
    ctl.SetDataPlace(place.DataPlace);
    return ctl.UpdateDataListRecord(toRec(row), 0, true);
}

void InstallDataListAccess() {
    // Static because DM is given its address; every call hands over the same object.
    static TDataSentakuListAccess access;
    if (DM) DM->setDataListAccess(&access);
}
