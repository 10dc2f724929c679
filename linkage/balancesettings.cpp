/*
 * Copies the open company's fields from AccInf and the operator's from SystemDef into one record
 * returned by value. A later change to either global does not reach a record already taken, so a
 * new request needs a new call.
 */
#include "linkage/balancesettings.h"

#include "core/accrecord.h"

namespace linkage {

BalanceSettings currentBalanceSettings() {
    // A member added to BalanceSettings keeps its default value until it is also assigned here.
    BalanceSettings s;
    s.dataType = AccInf.DATATYPE;
    s.codeType = AccInf.CODETYPE;
    s.kaisiNo = AccInf.KAISINO;
    s.genkaUse = AccInf.GENKA_USE;
    s.genkaHword3 = AccInf.GENKA_HWORD3;
    s.genkaHword4 = AccInf.GENKA_HWORD4;
    s.genkaHword5 = AccInf.GENKA_HWORD5;
    s.genkaHword6 = AccInf.GENKA_HWORD6;
    s.uketoriTegataCode = AccInf.UketoriTegataCode;
    s.waribikiTegataCode = AccInf.WaribikiTegataCode;
    s.uragakiTegataCode = AccInf.UragakiTegataCode;
    s.plusName5580 = AccInf.PlusName5580;
    s.plusName5680 = AccInf.PlusName5680;
    s.plusName5688 = AccInf.PlusName5688;
    s.plusName5780 = AccInf.PlusName5780;
    s.iryouHoujin = AccInf.IryouHoujin;
    s.sime = AccInf.SIME;
    s.kishu = AccInf.KISHU;
    s.kimatu = AccInf.KIMATU;
    s.zKishu = AccInf.zKISHU;
    s.zzKishu = AccInf.zzKISHU;
    s.kurikosiCode = AccInf.KurikosiCode;
    s.tegataSousaiKbn = SystemDef.TegataSousaiKbn;
    s.kingakuPlus = SystemDef.KingakuPlus;
    return s;
}

}  // namespace linkage
