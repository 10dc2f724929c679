/*
 * Translates a menu position into the name of the process to start and its option line. Two tables
 * hold twenty records per page: L comes from a fixed list plus generated entries for page 7, while
 * H takes the positions of L, replaces some and appends page 0. Both are built on first use and
 * only read afterwards. GetMenuProcess picks the table by level, takes the first matching position
 * and then lays the entries of two editions over page 1.
 */
#include "dbupdate/menulist.h"

#include "core/accrecord.h"

#include <cstdio>
#include <map>
#include <utility>

namespace {

// The pointers must stay valid until makeRec has used them, which matters for the names generated
// at run time.
struct Entry {
    int page, item;
    const char* proc;
    const char* params;
    const char* caption;
};

// The entries of table L; every other position of pages 1 to 10 is a free slot.
const Entry kTableL[] = {
    {1, 0, "QvSiwake", "SyoriType=1", "仕訳入力"}, {1, 1, "QvSiwake", "SyoriType=0", "仕訳帳"},
    {1, 2, "QvMonitor", "", ""}, {1, 3, "QvMotocho", "SyoriType=0", "総勘定元帳"},
    {1, 4, "QvSisanhyo", "", ""}, {1, 5, "QvNippou", "", ""}, {1, 10, "QvDataGassan", "", "データ合算"},
    {2, 0, "QvMBKessansyo", "", "決算報告書"}, {2, 1, "QvMBKessansyoSisetsu", "", ""},
    {2, 2, "QvMBHokukuJigyo", "", ""}, {2, 3, "QvMBHokukuZaisan", "", ""}, {2, 4, "QvMBHokukuKansa", "", ""},
    {2, 5, "QvCashFlow", "", ""}, {2, 6, "QvIkkatuPrint", "", ""}, {2, 7, "QvGaikyosyo", "", ""},
    {2, 8, "QvGenkaSyokyaku", "", ""}, {2, 9, "QvTouzaChoseihyo", "SyoriType=0", ""},
    {2, 10, "QvNendoKousin", "", ""}, {2, 11, "QvKurikosiChosei", "", ""}, {2, 14, "QvIkkatuZeinuki", "", ""},
    {2, 15, "QvDensiChoubo", "", ""},
    {3, 0, "QvTaxKazeiSet", "", ""}, {3, 1, "QvTaxSinkokusyo", "", ""}, {3, 2, "QvTaxUtiwakesyo", "", ""},
    {3, 3, "QvTaxSyukeihyo", "", ""}, {3, 4, "QvTaxSisanhyo", "", ""}, {3, 5, "QvTaxSinkokusyoSyusei", "", ""},
    {4, 0, "QvSimulation", "", ""}, {4, 1, "QvGetujiHikakuGraph", "", ""}, {4, 2, "QvSankiHikakuGraph", "", ""},
    {4, 3, "QvSankiKamokuGraph", "", ""}, {4, 4, "QvKeieiBunseki2", "", ""}, {4, 5, "QvSogoHikakuPL", "", ""},
    {4, 6, "QvYojitutaihi", "", ""}, {4, 7, "QvYosoku2", "", ""}, {4, 8, "QvGetujiHikaku", "", ""},
    {4, 9, "QvSankiHikaku", "", ""}, {4, 10, "QvBumonHikakuBL", "", ""}, {4, 11, "QvSikinguri", "", ""},
    {4, 12, "QvSitenHikakuBL", "", ""}, {4, 17, "QvKanendoZan", "", ""}, {4, 18, "QvYosan2", "", ""},
    {4, 19, "QvZenkamoku2", "", ""},
    {5, 0, "QvKihon2", "", "基本設定"}, {5, 1, "QvBumon2", "", ""}, {5, 2, "QvMBKamoku2", "", ""},
    {5, 3, "QvKaisizan2", "", ""}, {5, 4, "QvBumKaisizan2", "", ""}, {5, 5, "QvSitenGroup", "", ""},
    {5, 15, "QvCodeHenkou", "", ""},
    {6, 0, "QvCodeTaikei", "", ""}, {6, 1, "QvOperator", "", ""}, {6, 5, "QvSiwakeText", "SyoriType=2", ""},
    {6, 6, "QvSiwakeText", "SyoriType=1", ""}, {6, 7, "QvSiwakeText", "SyoriType=0", ""},
    {6, 10, "QvSiwakeJisyoCP", "", ""}, {6, 11, "QvSiwakeJisyoEx", "SyoriType=0", ""},
    {6, 12, "QvSiwakeJisyoEx", "SyoriType=1", ""}, {6, 13, "QvBookmarkSet", "", ""},
    {6, 15, "QvSiwakeSyufuku", "", ""}, {6, 19, "QvChouboSet", "", ""},
    {7, 19, "QvUtiwakeAll", "", ""},
    {8, 0, "QvDataTusin", "SyoriType=1", "データ送信"}, {8, 1, "QvDataTusin", "SyoriType=2", "データ受信"},
    {8, 2, "QvTusinSettei", "SyoriType=1", ""}, {8, 5, "QvOvuHozn", "SyoriType=1", ""},
    {8, 6, "QvOvuHozn", "SyoriType=2", ""}, {8, 10, "QvDataTusin", "SyoriType=3", ""},
    {8, 11, "QvDataTusin", "SyoriType=4", ""}, {8, 12, "QvTusinSettei", "SyoriType=2", ""},
    {8, 13, "QvDataTusin", "SyoriType=8", ""}, {8, 14, "QvDataTusin", "SyoriType=5", ""},
    {9, 0, "QvKansa", "", ""}, {9, 1, "QvOASettei", "", ""}, {9, 2, "QvZvInfo", "", ""},
    {9, 3, "QvTesmiMenuCtl", "", ""}, {9, 4, "QvZivRoMenu", "", ""},
    {10, 10, "QvHikakuSuiihyo", "", ""},
};

// Where table H differs from table L (an empty name: a free slot there).
const Entry kTableHChanges[] = {
    {2, 0, "QvHojinKessansyo", "", "決算書"}, {2, 1, "QvCashFlow", "", ""}, {2, 2, "QvIkkatuPrint", "", ""},
    {2, 3, "QvGaikyosyo", "", ""}, {2, 4, "", "", ""}, {2, 5, "QvKojinKessansyo", "", ""},
    {2, 6, "QvGenkaSyokyaku", "", ""}, {2, 7, "QvTouzaChoseihyo", "SyoriType=0", ""}, {2, 8, "", "", ""},
    {2, 9, "", "", ""}, {4, 4, "QvKeieiBunseki", "", ""}, {4, 7, "QvYosoku", "", ""}, {4, 18, "QvYosan", "", ""},
    {5, 2, "QvKamoku2", "", ""}, {10, 0, "QvTesmiran1", "", ""}, {10, 1, "QvTesmiran_HendouSoneki", "", ""},
};

const Entry kTableHPage0[] = {
    {0, 0, "QvTesmiran1", "", "比較経営分析"}, {0, 1, "QvTesmiran_HendouSoneki", "", ""},
    {0, 10, "QvHikakuSuiihyo", "", ""}, {0, 19, "QvTusinSettei", "", ""},
};

// Entries that open settings or move data rather than show a report.
bool isSettingsEntry(const std::string& proc) {
    return proc == "QvKihon2" || proc == "QvDataGassan" || proc == "QvDataTusin";
}

TMenuListRec makeRec(int page, int item, const Entry* e, int funcNo) {
    TMenuListRec r;
    r.PageNo = page;
    r.ItemNo = item;
    // A free slot keeps its position and has defaults otherwise, FuncNo included. An empty name in
    // the changes of H therefore has the same effect as no entry at all.
    if (!e || !*e->proc) return r;
    r.ProcName = e->proc;
    r.StartParams = e->params;
    r.Caption = e->caption;
    r.Value2 = isSettingsEntry(r.ProcName) ? 1 : 0;
    r.FuncNo = funcNo;
    return r;
}

using Positions = std::map<std::pair<int, int>, const Entry*>;

// Adds QvUtiwake01 to QvUtiwake17 at items 0 to 16 of page 7; items 17 and 18 stay free, and 19
// comes from the fixed list.
Positions positionsOfL() {
    Positions p;
    for (const auto& e : kTableL) p[{e.page, e.item}] = &e;
    // Static because the returned map holds pointers to these entries, and they in turn point into
    // `names`; as locals both would be gone on return. A second call writes the same values again.
    static Entry utiwake[17];
    static std::string names[17];
    for (int i = 0; i < 17; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "QvUtiwake%02d", i + 1);
        names[i] = buf;
        utiwake[i] = {7, i, names[i].c_str(), "", ""};
        p[{7, i}] = &utiwake[i];
    }
    return p;
}

// Item runs from 0 to 19 on each page, filled or not, so pages 1 to 10 give 200 records. The
// function number is page times 100 plus item: page 4, item 18 has 418, and on page 0 it is just
// the item.
std::vector<TMenuListRec> pages(const Positions& p, int firstPage, int lastPage) {
    std::vector<TMenuListRec> t;
    for (int page = firstPage; page <= lastPage; ++page)
        for (int item = 0; item < 20; ++item) {
            auto it = p.find({page, item});
            t.push_back(makeRec(page, item, it == p.end() ? nullptr : it->second, page * 100 + item));
        }
    return t;
}

}  // namespace

const std::vector<TMenuListRec>& MenuTableL() {
    static const std::vector<TMenuListRec> table = pages(positionsOfL(), 1, 10);
    return table;
}

const std::vector<TMenuListRec>& MenuTableH() {
    static const std::vector<TMenuListRec> table = [] {
        Positions p = positionsOfL();
        // Assigning to an existing key replaces the entry of L: page 2, item 0 goes from
        // QvMBKessansyo to QvHojinKessansyo, while item 10, not named in the changes, keeps
        // QvNendoKousin.
        for (const auto& e : kTableHChanges) p[{e.page, e.item}] = &e;
        std::vector<TMenuListRec> t = pages(p, 1, 10);
        // Page 0 has a map of its own and follows the 200 records; with page 1 repeated, the table
        // has 240.
        Positions zero;
        for (const auto& e : kTableHPage0) zero[{e.page, e.item}] = &e;
        auto z = pages(zero, 0, 0);
        t.insert(t.end(), z.begin(), z.end());
        // Page 1 once more; never found, since the lookup takes the first match.
        auto again = pages(p, 1, 1);
        t.insert(t.end(), again.begin(), again.end());
        return t;
    }();
    return table;
}

std::string GetMenuProcess(std::int32_t level, std::int32_t page, std::int32_t item, std::string& processName,
                           std::string& optionLine) {
    // Cleared first, so a position outside the table gives empty texts, just as a free slot does.
    // Page 0 exists only in H, so level 1000 finds nothing there.
    processName.clear();
    optionLine.clear();
    // Level 1000 still reads L, 1001 reads H: page 5, item 2 gives QvMBKamoku2 for the first and
    // QvKamoku2 for the second.
    const auto& table = level <= 1000 ? MenuTableL() : MenuTableH();
    for (const auto& r : table) {
        if (r.PageNo != page || r.ItemNo != item) continue;
        processName = r.ProcName;
        // The whole SyoriType line of the start parameters.
        if (r.StartParams.rfind("SyoriType=", 0) == 0) optionLine = r.StartParams;
        break;
    }
    // Has to run after the lookup, whose result it overrides. Items 15, 17, 18 and 19 of page 1
    // are free slots in L, so no table entry is hidden; other items keep what was found.
    if (level <= 1000 && (OemType == 1 || OemType == 2) && page == 1) {
        if (item == 15) {
            processName = "QvVeltrusSiwake";
            optionLine = "SyoriType=1";
        } else if (item == 17) {
            processName = "QvKobetuIchiranhyo";
            optionLine.clear();
        } else if (item == 18) {
            processName = "QvKobetuMeisaihyo";
            optionLine.clear();
        } else if (item == 19) {
            processName = "QvKobetuMotocho";
            optionLine.clear();
        }
    }
    return processName;
}
