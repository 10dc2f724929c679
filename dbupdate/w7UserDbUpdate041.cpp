// Company-database update step 0.4.1: the twelve standard audit check items anew; the account an item
// opens depends on whether the company is a corporation.
#include "core/accrecord.h"
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string>

namespace w7UserDbUpdate041 {

namespace {

// A null column marks an item without an account: ItemRow then writes NULL to both code columns
// and does not read corporation or other, so these may be null too. Where column is set, both
// codes must be set, as either may be turned into a std::string.
struct Item {
    int rec;
    const char* text;
    const char* note;
    int choubo, kensaku;
    const char* column;  // MOT_KCODE or TOZ_KCODE, or none
    const char* corporation;
    const char* other;
};

// rec is written to both REC and JUNJO, so the numbers here also give the order value. Texts go
// between single quotes unchanged, so an apostrophe in one would end the SQL literal early.
constexpr Item kItems[] = {
    {1, "監査済み仕訳の修正チェック", "前回監査から今回監査までの間に訂正・追加・削除した監査済み仕訳を確認しました。", 1, 1, nullptr, nullptr, nullptr},
    {2, "現・預金の残高確認", "現金及び預金の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {3, "当座残高調整表の作成", "当座残高調整表を作成し、残高照合表と元帳の差額を確認しました。", 3, 0, "TOZ_KCODE", "1102", "1102"},
    {4, "売掛残の確認", "売掛金の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {5, "買掛残の確認", "買掛金の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {6, "受取手形の確認", "受取手形の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {7, "支払手形の確認", "支払手形の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {8, "経過勘定の確認", "仮払金、未払金等経過勘定の明細を確認しました。", 2, 0, "MOT_KCODE", "1306", "2104"},
    {9, "不明勘定の確認", "帳簿入力で相手科目の指定がなかった仕訳を確認し、正しい科目を割り当てました。", 2, 0, "MOT_KCODE", "1101", "1101"},
    {10, "資本的支出の確認", "修繕費の中に資本的支出（維持管理・原状回復費用）が含まれているかどうかを確認しました。", 2, 0, "MOT_KCODE", "6206", "6109"},
    {11, "高額経費の確認", "経費処理した取引の中に資産計上すべき取引がなかったかを確認しました。", 1, 1, nullptr, nullptr, nullptr},
    {12, "消費税区分の確認", "商品券の購入を課税取引とするなど、消費税の取り扱いに誤りがないか確認しました。", 2, 0, "MOT_KCODE", "6212", "6107"},
};

std::string ItemRow(const Item& i, bool corporation) {
    const std::string rec = std::to_string(i.rec);
    std::string mot = "NULL", toz = "NULL";
    if (i.column) {
        // Item 8 gives MOT_KCODE '1306' for a corporation and '2104' otherwise, with TOZ_KCODE
        // left as NULL; item 3 fills TOZ_KCODE with '1102' in both cases.
        const std::string code = std::string("'") + (corporation ? i.corporation : i.other) + "'";
        (std::string(i.column) == "MOT_KCODE" ? mot : toz) = code;
    }
    return "INSERT INTO KANSA_ITEM (REC, JUNJO, TEXT, NOTE, PRINT, CHECKMARK, CHOUBO, KENSAKU, SWK_KENSAKU, MOT_KENSAKU, "
           "MOT_KCODE, MOT_HCODE, MOT_BCODE, TOZ_KCODE, TOZ_HCODE, TOZ_BCODE) VALUES (" +
           rec + ", " + rec + ", '" + i.text + "', '" + i.note + "', 0, 0, " + std::to_string(i.choubo) + ", " +
           std::to_string(i.kensaku) + ", NULL, NULL, " + mot + ", NULL, NULL, " + toz + ", NULL, NULL);";
}

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 4;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "監査処理項目の変更";
    r.Description = "監査処理の規定項目を変更します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{0, 4, 1};
    TUpdateScript s(1);
    s.BeginFrame(false);
    // The table is emptied first, so any other items go too and the twelve rows can take REC 1 to
    // 12 afresh.
    s.Add("DELETE FROM KANSA_ITEM;");
    // AccInf must already hold the company being updated, since its DATATYPE picks the account
    // codes while the script is built.
    for (const auto& i : kItems) s.Add(ItemRow(i, AccInf.DATATYPE == 1));
    s.Add("COMMIT;");
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate041
