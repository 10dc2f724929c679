/*
 * Builds the SQL statements that give a data set its default budget groups, evaluation rules and
 * account thresholds. Callers enter through SeedsOf, which picks a builder by step and data type.
 * Each builder fills a fresh list in a fixed order: groups where it has them, then rules, then
 * thresholds. Nothing is run here and no state is kept. The edition and code system affect the
 * group rows alone, while rules and thresholds depend on the kind of data.
 */
#include "dbupdate/budgetseeds.h"

#include <tuple>
#include <utility>

namespace dbupdate {

namespace {

using Group = std::pair<const char*, std::vector<const char*>>;

// One row goes out per name and code, so the group 法人税等 with codes 8301 and 8302 gives two INSERTs
// under the same name. Both are pasted between quotes without escaping, so they must not contain
// an apostrophe.
void AddGroups(std::vector<std::string>& out, const std::vector<Group>& groups) {
    for (const auto& [name, codes] : groups)
        for (const char* code : codes)
            out.push_back(std::string("INSERT INTO KAMOKU_KOSEI_GROUP VALUES('") + name + "','" + code + "',' ')");
}

// An income-like line: caution at or below 0.95, good at or above 1.05; a cost-like one the other way.
const char* Thresholds(bool income) { return income ? "0.95,0,1.05,1" : "1.05,1,0.95,0"; }

// The INSERT names no columns, so the values must stay in the table's own column order: code,
// name, then the two rate and kind pairs. For 5100, a cost, the row ends in 1.05,1,0.95,0.
void AddRules(std::vector<std::string>& out, const std::vector<std::tuple<const char*, const char*, bool>>& rules) {
    for (const auto& [code, name, income] : rules)
        out.push_back(std::string("INSERT INTO TESMIRAN_YOJITU_HYOKARULE VALUES('") + code + "','" + name + "'," +
                      Thresholds(income) + ")");
}

// Writes the same pairs as Thresholds, but into named columns of existing accounts. The WHERE
// clause matches on GROUPM1, so one statement sets every account of that group, and a group
// without accounts changes nothing.
void AddAccountThresholds(std::vector<std::string>& out, const std::vector<std::pair<const char*, bool>>& groups) {
    for (const auto& [group, income] : groups) {
        const std::string v = income ? "TESMIRAN_YOJITU_RATE1=0.95,TESMIRAN_YOJITU_KIND1=0,TESMIRAN_YOJITU_RATE2=1.05,TESMIRAN_YOJITU_KIND2=1"
                                     : "TESMIRAN_YOJITU_RATE1=1.05,TESMIRAN_YOJITU_KIND1=1,TESMIRAN_YOJITU_RATE2=0.95,TESMIRAN_YOJITU_KIND2=0";
        out.push_back("UPDATE KAMOKUMST SET " + v + " WHERE GROUPM1='" + group + "'");
    }
}

const std::vector<const char*> kPartnerInventories{"49700", "49800", "50800", "50900", "59400", "59500",
                                                   "59600", "59300", "59700", "59800", "59900"};
const std::vector<const char*> kOwnInventories{"5101", "5301", "5401", "5411", "5701", "5801"};

}  // namespace

// For oemType 0 the result holds 12 group rows, 12 rules and 4 thresholds, 28 statements in all;
// for 1 or 2 the longer inventory list makes it 35. Other editions get no groups but still receive
// the 16 shared statements.
std::vector<std::string> CorporationSeeds(int oemType) {
    std::vector<std::string> out;
    if (oemType == 0) {
        AddGroups(out, {{"法人税等", {"8301", "8302"}},
                        {"減価償却費", {"5606", "6204"}},
                        {"短期借入金返済", {"2103"}},
                        {"長期借入金返済", {"2202"}},
                        {"期首期末棚卸", kOwnInventories}});
    } else if (oemType == 1 || oemType == 2) {
        AddGroups(out, {{"法人税等", {"98100", "98300", "98400", "98500"}},
                        {"減価償却費", {"55400", "68400"}},
                        {"短期借入金返済", {"31100"}},
                        {"長期借入金返済", {"37100"}},
                        {"期首期末棚卸", kPartnerInventories}});
    }
    AddRules(out, {{"4800", "売上", true},
                   {"5100", "変動費", false},
                   {"5400", "限界利益", true},
                   {"5600", "人件費", false},
                   {"5700", "固定費", false},
                   {"6200", "営業利益", true},
                   {"7180", "営業外収益", true},
                   {"7280", "営業外費用", false},
                   {"7300", "経常利益", true},
                   {"8180", "特別利益", true},
                   {"8280", "特別損失", false},
                   {"8290", "税引前当期純利益", true}});
    AddAccountThresholds(out, {{"7100", true}, {"7200", false}, {"8100", true}, {"8200", false}});
    return out;
}

// A combination that matches no branch skips just the groups; the 10 rules and 2 thresholds are
// added regardless. With oemType 0 and codeType 2 there are 3 group rows, as that set has no
// inventory group, and 15 statements in all.
std::vector<std::string> IndividualSeeds(int oemType, int codeType) {
    std::vector<std::string> out;
    if (oemType == 0) {
        if (codeType == 1 || codeType == 3)
            AddGroups(out, {{"減価償却費", {"5606", "6202"}},
                            {"短期借入金返済", {"2103"}},
                            {"長期借入金返済", {"2202"}},
                            {"期首期末棚卸", kOwnInventories}});
        else if (codeType == 2)
            AddGroups(out, {{"減価償却費", {"6202"}}, {"短期借入金返済", {"2103"}}, {"長期借入金返済", {"2202"}}});
        else if (codeType == 4)
            AddGroups(out, {{"減価償却費", {"6204"}},
                            {"短期借入金返済", {"2103"}},
                            {"長期借入金返済", {"2202"}},
                            {"期首期末棚卸", {"5101", "5301", "6301", "6302"}}});
    } else if (oemType == 1 || oemType == 2) {
        if (codeType == 1)
            AddGroups(out, {{"減価償却費", {"55400", "68400"}},
                            {"短期借入金返済", {"31100"}},
                            {"長期借入金返済", {"37100"}},
                            {"期首期末棚卸", kPartnerInventories}});
        else if (codeType == 2)
            AddGroups(out, {{"減価償却費", {"68400"}}, {"短期借入金返済", {"31100"}}, {"長期借入金返済", {"37100"}}});
        else if (codeType == 4)
            AddGroups(out, {{"減価償却費", {"68400"}},
                            {"短期借入金返済", {"31100"}},
                            {"長期借入金返済", {"37100"}},
                            {"期首期末棚卸", {"49700", "49800", "69300", "69400"}}});
    }
    AddRules(out, {{"4800", "売上", true},
                   {"5100", "変動費", false},
                   {"5400", "限界利益", true},
                   {"5600", "人件費", false},
                   {"5700", "固定費", false},
                   {"6200", "営業利益", true},
                   {"7180", "営業外収益", true},
                   {"7280", "営業外費用", false},
                   {"7300", "経常利益", true},
                   {"8400", "青申特別控除前所得", true}});
    AddAccountThresholds(out, {{"7100", true}, {"7200", false}});
    return out;
}

std::vector<std::string> MedicalSeeds() {
    std::vector<std::string> out;
    AddRules(out, {{"4800", "事業収益", true},
                   {"5100", "変動費", false},
                   {"5400", "限界利益", true},
                   {"5600", "人件費", false},
                   {"5700", "固定費", false},
                   {"6200", "事業利益", true},
                   {"7180", "事業外収益", true},
                   {"7280", "事業外費用", false},
                   {"7300", "経常利益", true},
                   {"8180", "臨時利益", true},
                   {"8280", "臨時損失", false},
                   {"8300", "税引前当期純利益", true}});
    // These group codes end in 10 where the corporation and individual ones end in 00, so the
    // lists are not interchangeable.
    AddAccountThresholds(out, {{"7110", true}, {"7210", false}, {"8110", true}, {"8210", false}});
    return out;
}

// Step and data type must both match: step 802 with data type 2 returns an empty list, not the
// individual rows.
std::vector<std::string> SeedsOf(int step, int dataType, int codeType, int oemType) {
    if (step == 802 && dataType == 1) return CorporationSeeds(oemType);
    if (step == 803 && dataType == 2) return IndividualSeeds(oemType, codeType);
    if (step == 902 && dataType == 3) return MedicalSeeds();
    return {};
}

}  // namespace dbupdate
