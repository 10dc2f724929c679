#pragma once
// Code systems (コード体系): named sets of account and code definitions from which new company
// data sets are built, kept in the system database's table USERCODE, one row per code system
// (RECNO), with the definition lines grouped by kind into the text blobs INIDAT1 to INIDAT8.
//
// A code-system file is a Shift_JIS text of comma-separated lines; the first item is the line's
// kind: 1 the header (item 1 name, item 2 data type, item 3 code type, item 5 the product kind
// when the line has six or more items) into INIDAT1; 2 to 8 into INIDAT2 to INIDAT8; 21 and 22
// into INIDAT2; 31 to 34 into INIDAT3; 71 into INIDAT7; every other line (also empty lines) is
// dropped. Each blob holds its lines in file order, each ended by CR LF, in CP932.
//
// Everything runs on DM->IBTransactionDEF (started only when inactive, then ended here).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TCodeTaikeiRec2 {
    std::int32_t RecNo = 0;
    std::string Name;
    std::int32_t DataType = 0;
    std::int32_t CodeType = 0;
    std::string Reserve1;  // not used here
    std::int32_t Reserve2 = 0, Reserve3 = 0, Reserve4 = 0;
    std::string SeihinKubun = "-";  // product kind; "-" when the header gives none
    bool Reserve5 = false;
    std::array<std::vector<std::string>, 8> IniDat;  // INIDAT1 to INIDAT8, one line per item
    std::string Reserve6;
    std::int32_t Reserve7 = 0, Reserve8 = 0;
};

class TCodeTaikeiIO {
public:
    // Repairs the kinds of the stored code systems once (KubunSyufuku).
    TCodeTaikeiIO();

    // Loads the file into the row RECNO = recNo. False when the product kind does not belong to
    // this program (the reason is shown) or the row could not be written. A file that cannot be
    // read (or is not valid Shift_JIS) throws.
    bool ImportFile(const std::filesystem::path& fileName, std::int32_t recNo);
    // Writes the record into its row: false at once for an empty name or a data type or code
    // type of 0, false when there is no row RECNO (nothing written) and on a database error
    // (reported, rolled back).
    bool UpDateRecored(const TCodeTaikeiRec2& rec);
    // Rows marked data type 1 and code type 1 take the data type and code type of their own
    // header line when its data type is not 1. Failures are reported and rolled back.
    void KubunSyufuku();
    // Whether a product kind belongs to this program (OEM and VerTest of the application
    // information file, by edition); message holds the reason when not.
    static bool CheckSeihinKubun(const std::string& kind, std::string& message);

    // Which blob (1-8) a line kind goes to; 0 for a line that is dropped.
    static int BlobOfKind(int kind);
};
