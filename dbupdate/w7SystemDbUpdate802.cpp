// System-database update step 8.0.2: the required file 802/sysup01.sql (it creates JOBCONTROL2),
// then the processing control is carried over from menu positions (JOBCONTROL) to processes
// (JOBCONTROL2) through the menu tables.
#include "db/statement.h"
#include "dbupdate/menulist.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

#include <set>
#include <tuple>
#include <vector>

namespace w7SystemDbUpdate802 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 8;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "メニューの起動管理方法を変更";
    r.Description = "１）メニューの起動管理方法を変更しました。";
}

int UpdateProc() {
    const int r = dbupdate::RunSystemFileStep({8, 0, 2}, {"sysup01.sql"}, true, dbupdate::SystemMemo::Time);
    if (r != kStepOk) return r;
    return dbupdate::RunSystemPostWork([](db::Statement& sql) {
        std::vector<std::tuple<int, int, int>> rows;
        sql.setSql("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL\nORDER BY LEVELNO,PAGENO,MENUNO");
        sql.execute();
        while (sql.fetch())
            rows.emplace_back(sql.field("LEVELNO").asInt(), sql.field("PAGENO").asInt(), sql.field("MENUNO").asInt());
        sql.close();
        sql.setSql("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)\nVALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)");
        // Two menu positions may start the same process (page 0 and page 10 of the upper levels):
        // a level gets it once.
        std::set<std::tuple<int, std::string, std::string>> carried;
        for (const auto& [level, page, item] : rows) {
            std::string proc, option;
            GetMenuProcess(level, page, item, proc, option);
            if (proc.empty()) continue;  // a position without a process is not carried over
            if (!carried.emplace(level, proc, option).second) continue;
            sql.setInt("LEVELNO", level).setString("PROC_ID", proc).setString("PROC_OPTION", option);
            sql.execute();
        }
    });
}

}  // namespace w7SystemDbUpdate802
