// Company-database update step 3.0.6: before the files of folder 306 (layout B), medical data learn
// their account set and lose the sub-accounts of four special accounts, and converted data get
// their prior-year amounts from the opening balances.
#include "core/accrecord.h"
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

#include <string>
#include <vector>

namespace w7UserDbUpdate306 {

// Prepares the company data in one CompanyWorkBefore call and then runs the file step for 3.0.6.
// Medical data are handled first: the number of accounts sets facts.accountKind, which the file
// step receives, so the count has to come before RunFileStep. Converted data then have their
// opening balances rounded to whole amounts and written into the prior-year rows of the period
// before the starting month.
void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 6;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "医療法人データの既定科目数の増加 他";
    r.Description = "１）医療法人データの既定の科目数を増やします。";
}

namespace {

// The period before the first month of the data; 0 for data starting with the year.
int PeriodBeforeStart(int kaisino) {
    // The numbers skip 3, 7 and 11: month 4 gives 4, month 7 gives 8 and month 12 gives 14.
    static const int kPeriods[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    return kaisino >= 2 && kaisino <= 12 ? kPeriods[kaisino - 1] : 0;
}

// Rounds to a whole number, with ties going to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int64_t RoundHalfEven(Currency c) {
    const std::int64_t raw = c.raw();
    std::int64_t whole = raw / Currency::Scale;
    std::int64_t rest = raw % Currency::Scale;
    // Division truncates toward zero, so a negative remainder is shifted to a floor: -2.5 becomes
    // whole -3 and rest one half, and the odd -3 then moves up to -2.
    if (rest < 0) {
        rest += Currency::Scale;
        whole -= 1;
    }
    const std::int64_t twice = rest * 2;
    if (twice > Currency::Scale || (twice == Currency::Scale && whole % 2 != 0)) whole += 1;
    return whole;
}

struct Opening {
    std::string scode, kcode, hcode, bcode;
    Currency kaisizan;
    std::string bpflg;
};

void ResetPriorYearAmounts(db::Statement& sql) {
    sql.close();
    sql.setParamCheck(true);
    sql.setSql("SELECT SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE,SZ.KAISIZAN,K.BPFLG FROM KAMOKU_SZ SZ\n"
               "INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)\n"
               "ORDER BY K.GROUPM0,SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE");
    sql.execute();
    // All rows are read into memory first, because the same statement is reused for the updates
    // below.
    std::vector<Opening> rows;
    while (sql.fetch())
        rows.push_back({sql.field(0).asString(), sql.field(1).asString(), sql.field(2).asString(), sql.field(3).asString(),
                        sql.field(4).isNull() ? Currency() : sql.field(4).asCurrency(), sql.field(5).asStringTrimmed()});
    sql.close();
    const bool fromYearStart = AccInf.KAISINO == 1;
    const int period = PeriodBeforeStart(AccInf.KAISINO);
    sql.setSql("UPDATE KAMOKU_PZ SET NUKIZAN=:NUKIZAN,ZEIGAKU=0\n"
               "WHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE AND MNUM=:MNUM");
    for (const auto& r : rows) {
        if (r.bpflg != "B" && r.bpflg != "P") continue;
        // Ends the whole loop, not just this row, so the sort by GROUPM0 decides which B rows are
        // still reached.
        if (r.bpflg == "P" && fromYearStart) break;
        if (r.bpflg == "B" && AccInf.DATATYPE == 2 && fromYearStart) {
            const std::string k = r.kcode;
            auto same = [&](const std::string& code) { return !code.empty() && code == k; };
            // An unset code is empty and matches no account; the owner and MotoirekinCode accounts
            // keep their stored amounts.
            if (same(AccInf.JigyonushiKasiCode) || same(AccInf.JigyonushiKariCode) || same(AccInf.MotoirekinCode)) continue;
        }
        sql.setInt64("NUKIZAN", RoundHalfEven(r.kaisizan))
            .setString("SCODE", r.scode)
            .setString("KCODE", r.kcode)
            .setString("HCODE", r.hcode)
            .setString("BCODE", r.bcode)
            .setInt("MNUM", period);
        sql.execute();
        sql.close();
    }
}

}  // namespace

int UpdateProc() {
    auto facts = dbupdate::CurrentStepFacts();
    dbupdate::CompanyWorkBefore([&](db::Statement& sql) {
        if (facts.medical) {
            sql.setParamCheck(false);
            sql.setSql("SELECT COUNT(*) FROM KAMOKUMST");
            sql.execute();
            const int count = sql.fetch() ? sql.field(0).asInt() : 0;
            sql.close();
            // 377 accounts give kind 1 and 567 give kind 2; any other count gives 0.
            facts.accountKind = count == 377 ? 1 : count == 567 ? 2 : 0;
            sql.setSql("UPDATE KAMOKUMST SET HOJOSW='×'\n"
                       "WHERE KCODE IN \n"
                       "(SELECT KCODE FROM ACCDEF2\n"
                       "WHERE (KNAME='仮払消費税') OR (KNAME='仮受消費税')\n"
                       "OR    (KNAME='前期繰越利益') OR (KNAME='諸口'))");
            sql.execute();
            sql.close();
        }
        // Runs on the same statement, and turns the parameter check back on for its named values.
        if (AccInf.CONVERT == 1) ResetPriorYearAmounts(sql);
    });
    return dbupdate::RunFileStep({3, 0, 6}, facts);
}

}  // namespace w7UserDbUpdate306
