// Company-database update step 4.0.0: the files of folder 400 (layout B), then the sundry account's
// sub-account mark, the three closing groups of a medical cash-flow statement, the cash book's
// merge settings and the branch and department rows of the head counts.
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string>

namespace w7UserDbUpdate400 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 4;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１２のデータ形式に変換";
    r.Description = "１）" + AppInfo.Zaimu.AppTitle + "１２のデータ形式に変換します。\r２）過年度残高集計処理を高速化します。";
}

namespace {

std::string CashFlowGroup(int kind, int oldGroup, int newGroup, int order, const char* name) {
    return "UPDATE CASHFMST SET CM_GROUP=" + std::to_string(newGroup) + ",CM_ORDER=" + std::to_string(order) +
           ",CM_NAME1='" + name + "'\r\nWHERE (CM_KIND=" + std::to_string(kind) + ")AND(CM_GROUP=" +
           std::to_string(oldGroup) + ");";
}

std::string CashFlowInsert(const char* values) {
    return std::string("INSERT INTO CASHFMST (CM_REC,CM_JIGYOU,CM_KIND,CM_GROUP,CM_ORDER,CM_DEL,CM_MKU,CM_MARGIN,CM_NAME1,CM_HOSEI)\r\n") +
           values;
}

}  // namespace

int UpdateProc() {
    const auto facts = dbupdate::CurrentStepFacts();
    dbupdate::TStepLines lines;
    auto& l = lines.afterFiles;
    // The code goes between quotes: quote-doubled, a line break refused.
    const std::string c = dbupdate::SqlQuoted(AccInf.ShokuchiCode);
    l.push_back("UPDATE KAMOKUMST SET HOJOSW=CASE WHEN (SELECT COUNT(*) FROM HOJOMST WHERE (KCODE='" + c +
                "' AND HCODE<>''))=0 THEN '－' ELSE '○' END");
    l.push_back("WHERE (KCODE='" + c + "') AND (HOJOSW='×');");
    if (facts.medical) {
        for (int kind : {1, 0}) {
            const int o = kind == 1 ? 0 : -2;
            l.push_back(CashFlowGroup(kind, 60, 70, 41 + o, "Ⅶ　現金及び現金同等物の期末残高"));
            l.push_back(CashFlowGroup(kind, 50, 60, 40 + o, "Ⅵ　現金及び現金同等物の期首残高"));
            l.push_back(CashFlowGroup(kind, 40, 50, 39 + o, "Ⅴ　現金及び現金同等物の増加額"));
            l.push_back(CashFlowInsert(kind == 1 ? "VALUES (43,15,1,40,38,1,1,0,'Ⅳ　現金及び現金同等物に係る換算差額',0);"
                                                 : "VALUES (89,15,0,40,36,1,1,0,'Ⅳ　現金及び現金同等物に係る換算差額',0);"));
        }
    }
    if (AppType == 3) {
        l.push_back("DELETE FROM ACCREG WHERE (AGROUP='基本設定') AND (ACODE='合算データ区分');");
        l.push_back("DELETE FROM ACCREG WHERE (AGROUP='基本設定') AND (ACODE='合算データ数');");
    }
    if (AccInf.SITEN > 0) l.push_back("UPDATE ACCDEF5 SET NUM1=0 WHERE (SCODE='');");
    if (AccInf.BUMON > 0) l.push_back("UPDATE ACCDEF5 SET NUM1=0 WHERE (BCODE='');");
    l.push_back("COMMIT;");
    return dbupdate::RunFileStep({4, 0, 0}, facts, lines);
}

}  // namespace w7UserDbUpdate400
