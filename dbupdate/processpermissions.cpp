/*
 * Translates menu positions into process names and rewrites stored permissions with them.
 * CompanyMenuProcess looks a position up in a general table, then lets the data type and the
 * edition override the result. ConvertMenuPermissions reads the old positions of one level, passes
 * each through that lookup, collects the hits and inserts them afterwards. Both tables are built
 * on first use and not changed later.
 */
#include "dbupdate/processpermissions.h"

#include "core/queryfactory.h"
#include "db/statement.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dbupdate {

namespace {

using Position = std::pair<int, int>;

const std::map<Position, TMenuProcess>& GeneralTable() {
    static const std::map<Position, TMenuProcess> table = [] {
        std::map<Position, TMenuProcess> t{
            {{0, 0}, {"QvTesmiran1", ""}},        {{0, 1}, {"QvYojituHendoPL", ""}},
            {{0, 10}, {"QvHikakuSuiihyo", ""}},   {{0, 19}, {"QvTusinSettei", ""}},
            {{1, 0}, {"QvSimulation", ""}},       {{1, 1}, {"QvGetujiHikakuGraph", ""}},
            {{1, 2}, {"QvSankiHikakuGraph", ""}}, {{1, 3}, {"QvSankiKamokuGraph", ""}},
            {{1, 4}, {"QvKeieiBunseki2", ""}},    {{1, 5}, {"QvSogoHikakuPL", ""}},
            {{1, 6}, {"QvYojitutaihi", ""}},      {{1, 7}, {"QvYosoku2", ""}},
            {{1, 8}, {"QvGetujiHikaku", ""}},     {{1, 9}, {"QvSankiHikaku", ""}},
            {{1, 10}, {"QvBumonHikakuBL", ""}},   {{1, 11}, {"QvSikinguri", ""}},
            {{1, 12}, {"QvSitenHikakuBL", ""}},   {{1, 19}, {"QvZenkamoku2", ""}},
            {{2, 0}, {"QvSiwake", "SyoriType=0"}}, {{2, 1}, {"QvMonitor", ""}},
            {{2, 2}, {"QvMotocho", "SyoriType=0"}}, {{2, 3}, {"QvSisanhyo", ""}},
            {{3, 0}, {"QvHojinKessansyo", ""}},   {{3, 1}, {"QvCashFlow", ""}},
            {{3, 2}, {"QvIkkatuPrint", ""}},      {{3, 3}, {"QvGaikyosyo", ""}},
            {{3, 5}, {"QvKojinKessansyo", ""}},   {{3, 6}, {"QvGenkaSyokyaku", ""}},
            {{3, 7}, {"QvTouzaChoseihyo", ""}},   {{3, 10}, {"QvTaxSinkokusyo", ""}},
            {{3, 11}, {"QvTaxUtiwakesyo", ""}},   {{3, 12}, {"QvTaxSyukeihyo", ""}},
            {{3, 13}, {"QvTaxSisanhyo", ""}},     {{3, 15}, {"QvTaxSinkokusyoSyusei", ""}},
            {{4, 19}, {"QvUtiwakeAll", ""}},
        };
        // Fills positions 0 to 16 of page 4 with a two-digit number one higher than the position:
        // 0 gives QvUtiwake01, 9 gives QvUtiwake10 and 16 gives QvUtiwake17. Position 19 comes
        // from the list above.
        for (int n = 0; n <= 16; ++n)
            t[{4, n}] = {std::string("QvUtiwake") + (n + 1 < 10 ? "0" : "") + std::to_string(n + 1), ""};
        return t;
    }();
    return table;
}

const std::map<int, const char*>& MedicalPage3() {
    static const std::map<int, const char*> table{
        {0, "QvMBKessansyo"},     {1, "QvMBKessansyoSisetsu"}, {2, "QvMBHokukuJigyo"},  {3, "QvMBHokukuZaisan"},
        {4, "QvMBHokukuKansa"},   {5, "QvCashFlow"},           {6, "QvIkkatuPrint"},    {7, "QvGaikyosyo"},
        {8, "QvGenkaSyokyaku"},   {9, "QvTouzaChoseihyo"},     {10, "QvTaxSinkokusyo"}, {11, "QvTaxUtiwakesyo"},
        {12, "QvTaxSyukeihyo"},   {13, "QvTaxSisanhyo"},       {15, "QvTaxSinkokusyoSyusei"}};
    return table;
}

}  // namespace

TMenuProcess CompanyMenuProcess(int page, int menu, int dataType, int oemType) {
    TMenuProcess p;
    if (auto it = GeneralTable().find({page, menu}); it != GeneralTable().end()) p = it->second;
    // Data type 3 replaces page 3 as a whole. The general hit is cleared first, so a position
    // missing from the medical table stays empty instead of keeping the general process. Position
    // 5, for example, changes from QvKojinKessansyo to QvCashFlow.
    if (dataType == 3 && page == 3) {
        p = {};
        if (auto it = MedicalPage3().find(menu); it != MedicalPage3().end()) p.name = it->second;
    }
    // The general table has nothing at these three positions, so they yield a process in editions
    // 1 and 2 only.
    if ((oemType == 1 || oemType == 2) && page == 2) {
        if (menu == 17) p = {"QvKobetuIchiranhyo", ""};
        if (menu == 18) p = {"QvKobetuMeisaihyo", ""};
        if (menu == 19) p = {"QvKobetuMotocho", ""};
    }
    return p;
}

void ConvertMenuPermissions(int dataType, int oemType) {
    auto query = CreateIBSQL("ACCDAT", 0);
    auto insert = CreateIBSQL("ACCDAT", 0);
    if (!query || !insert) throw std::runtime_error("no statement for the company database");
    query->setParamCheck(true);
    insert->setParamCheck(true);
    query->setSql("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL\nWHERE LEVELNO=:LEVELNO\nORDER BY PAGENO,MENUNO");
    insert->setSql("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)\nVALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)");
    query->setInt("LEVELNO", dataType == 3 ? 1200 : 200);
    query->execute();
    // Rows are gathered first so that reading is finished and the cursor closed before the first
    // insert.
    std::vector<TMenuProcess> rows;
    while (query->fetch()) {
        TMenuProcess p = CompanyMenuProcess(query->field(1).asInt(), query->field(2).asInt(), dataType, oemType);
        // Positions without a process are dropped here, and their permission has no counterpart in
        // the new table.
        if (!p.name.empty()) rows.push_back(std::move(p));
    }
    query->close();
    for (const auto& p : rows) {
        // The target level is 200 even when the rows were read from level 1200. Nothing is
        // committed here, so if an insert throws, the caller's transaction still holds the earlier
        // ones.
        insert->setInt("LEVELNO", 200).setString("PROC_ID", p.name).setString("PROC_OPTION", p.option);
        insert->execute();
        insert->close();
    }
}

}  // namespace dbupdate
