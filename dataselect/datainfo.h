#pragma once
// The data-set information service as this subsystem uses it: what state a data set is in (its
// per-data settings file in stand-alone mode, the data-list lock columns and the server in the
// server modes) and what its company database holds.
//
// The core's data-set information service is being written beside this subsystem; until it is in
// place this header carries a local implementation of the operations used here, in a namespace
// of its own, and the subsystem names the types only through the two aliases below, so that the
// switch to the core's class is a change of these two lines.
#include <cstdint>
#include <string>

namespace dsinfo {

struct TDataInfomationRec {
    std::uint8_t Status = 1;       // DATASTS STATUS
    std::int32_t OpKey = 0;        // DATASTS OPCODE: holder's operator key
    std::string OpName;            // DATASTS OPERATOR
    std::uint8_t ShareStatus = 1;  // DATASTS SHARE_STATUS: 1 at home, 2 taken out
    std::int32_t ShareOpKey = 0;   // DATASTS SHARE_OPCODE
    std::string ShareOpName;       // DATASTS SHARE_OPERATOR
    std::int32_t UpdateLock = 0;   // DATASTS UPDATE_LOCK
    std::int32_t ReadOnly = 0;     // DATASTS READ_ONLY
    std::string DataListName;      // DATAINFO DATALISTNAME
    std::string Code;              // CODE
    std::int32_t DataKbn = 0;      // DATAKBN
    std::int32_t CodeKbn = 0;      // CODEKBN
    std::string Shougou;           // SHOUGOU
    std::string Kana;              // KANA
    std::int32_t Nendo = 0;        // NENDO
    std::string Kishu;             // KISHU "yyyy/mm/dd"
    std::string Kimatu;            // KIMATU "yyyy/mm/dd"
    std::int32_t Tanto = 0;        // TANTO
    std::int32_t Siten = 0, SitenCnt = 0, Bumon = 0, BumonCnt = 0;
    std::int32_t Siwake = 0, TotalSiwake = 0;
    std::int32_t VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0;  // VERSION1 "%d.%d.%d"
    std::string VerText;           // VERSION2
    std::uint8_t GassanKbn = 0;    // GASSANKBN
    std::int32_t UseMyNumber = 0;  // USEMYNUMBER
    std::uint8_t CloudShare = 0;   // CLOUD_SHARE
};

class TDataInfomation {
public:
    std::uint8_t ConnectKind = 0;  // a ConnectMode value
    TDataInfomationRec DataInfo;

    // Status 1, ShareStatus 1, everything else 0 or empty.
    static void ClearDataInfoRec(TDataInfomationRec& rec);
    // From the connected company database (DM->IBDatabaseDAT); false after a reported error.
    bool GetDataInfoRec(TDataInfomationRec& rec);
    // Connects the company database of the folder for the call; false when it has none or
    // cannot be read.
    bool GetDataInfoRecByPath(const std::string& folder, TDataInfomationRec& rec);
    // Writes the name, the update lock and (from data version 12.0.0) the read-only flag.
    void UpdateDataInfomation(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
    // The state and information of the data set in the folder.
    bool ReadIniFile(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
    bool GetDataInfo(const std::string& folder, TDataInfomationRec& rec);
    // Stand-alone only (nothing in the server modes or for an empty folder).
    void SetDataStatus(const std::string& folder, int status);
    void SetShareStatus(const std::string& folder, int status);
    void WriteIniFile(const std::string& folder, const std::string& section, const TDataInfomationRec& rec);
    void WriteIniValue(const std::string& folder, const std::string& section, bool del, const std::string& value,
                       const std::string& key);

    // The per-data settings file of a folder (DataFile with the extension ".ini").
    static std::string SettingsFileOf(const std::string& folder);
    // The display name of a data version.
    static std::string GetVersionName(int major, int minor);

private:
    bool writesFiles(const std::string& folder) const { return !folder.empty() && ConnectKind != 1 && ConnectKind != 2; }
};

}  // namespace dsinfo

namespace dataselect {
using TDataInfomationRec = dsinfo::TDataInfomationRec;
using TDataInfomation = dsinfo::TDataInfomation;
}  // namespace dataselect
