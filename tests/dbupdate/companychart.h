#pragma once
// The accounts that the default rows of the company update steps name (fixed assets, their
// depreciation, sale and disposal accounts), for databases of generation 0, which hold no chart.
#include <string>

namespace dbupdatetest {

inline std::string UpdateStepChart() {
    const char* accounts[] = {"1401", "1402", "1403", "1404", "1405", "1406", "1407", "1408", "1409", "1410", "1411",
                              "1412", "1416", "1501", "1502", "1503", "1504", "1505", "1506", "1601", "1602", "1603",
                              "1604", "1605", "1606", "1607", "1608", "1620", "1701", "1702", "1703", "2205", "5606",
                              "6204", "8101", "8201", "8202"};
    std::string sql;
    for (const char* k : accounts) {
        const std::string code = k;
        const std::string group = code.substr(0, 2) + "00";
        const bool balanceSheet = code[0] <= '3';
        sql += "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('" + code + "', '" +
               code + "', '" + group + "', '" + group + "', 'K" + code + "', " + (code[0] == '2' ? "2" : "1") + ", '" +
               (balanceSheet ? "B" : "P") + "');\n";
    }
    return sql + "COMMIT;\n";
}

}  // namespace dbupdatetest
