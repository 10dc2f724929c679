#pragma once
// The dictionary exchange file "vqzjisyo.txt": the summary-text dictionary (TEKDICTI/TEKDIC) and
// the supplier dictionary (TORDICTI/TORDIC) of a company database as Shift_JIS text lines, so that
// they can be carried from one company database to another.
//
// TBaseLoader holds what any such exchange file has (header, quoting, the statements'
// transaction); TJisyoLoader the dictionary records. A loader works in the company transaction of
// DM until SetTransaction binds it to another (the transaction also decides the database).
// Every text field is escaped when written (TAB, CR and LF removed, '"' as "''") and unescaped when
// read, so that no text can break a line or a field apart.
#include "db/transaction.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBaseLoader {
public:
    TBaseLoader();
    virtual ~TBaseLoader() = default;
    TBaseLoader(const TBaseLoader&) = delete;
    TBaseLoader& operator=(const TBaseLoader&) = delete;

    // The statements' database is the transaction's; kept for callers that set both.
    void SetDatabase(db::Attachment& database) { m_database = &database; }
    void SetTransaction(db::Transaction& transaction) { m_transaction = &transaction; }
    db::Transaction& Transaction() const;

    std::string FileKind;
    std::string FileVersion;
    bool CheckVersion = true;
    std::vector<std::string> Lines;

    static constexpr char Quote = '"';
    static constexpr char Delimiter = ',';

    // remove: drop TAB, CR and LF. '"' becomes "''" (and back).
    static std::string EscapeText(std::string_view text, bool remove);
    static std::string UnescapeText(std::string_view text, bool remove);

    // Six comment lines: kind, version, company name, data kind, data version, date.
    void WriteHeader();
    // True when Lines carry this loader's kind and a version of the same major.
    bool CheckHeader() const;
    virtual int DataLineCount() const { return 0; }

protected:
    // Field writers of one data line: each field is followed by the delimiter.
    static void addText(std::string& line, std::string_view text);
    static void addNumber(std::string& line, std::int64_t n);
    // Lines of a file; any of CR LF, CR or LF ends a line.
    static std::vector<std::string> readLines(const std::string& path);
    // Writes Lines as CP932 with CR LF to a temporary name beside path and renames it.
    void saveLines(const std::string& path) const;

private:
    db::Attachment* m_database = nullptr;
    db::Transaction* m_transaction = nullptr;
};

// One row of the account table of a facility (KAMOKU_VIEW).
struct TKamokuCodeRec {
    std::string KCODE, USERCODE, HCODE, BCODE;
    std::int32_t Value1 = 0, Value2 = 0;
};

class TJisyoLoader : public TBaseLoader {
public:
    TJisyoLoader();

    std::string TekTitleCode = "200", TekEntryCode = "202", TorTitleCode = "300", TorEntryCode = "302";
    std::string Facility;          // SCODE; with AllFacilities the facility of the line in hand
    std::uint8_t DictKind = 0;     // 0 both, 1 summary only, 2 supplier only
    bool AllFacilities = true;
    std::vector<std::string> TitleMap;  // "title-facility=CREC"
    std::vector<TKamokuCodeRec> AccountTable;

    // "1.1" writes accounts by their user codes; "1.0" (and any other text) by KCODE.
    void SetVersion(const std::string& version);
    // False for an empty path; database and file errors are thrown.
    bool ExportToFile(const std::string& path);
    // Replaces the dictionaries by the file's. False (nothing changed) for an empty path, an empty
    // file, a header that does not fit or no data line of the expected codes; database errors are
    // thrown (after the rollback of a transaction started here).
    bool ImportFromFile(const std::string& path);

    int DataLineCount() const override;
    void Reset();
    void LoadAccountTable();
    // Resolves an entry's account, sub-account and department against AccountTable (entry code
    // "201"/"301": account by KCODE, else by user code, replaced by KCODE); what is not found is
    // cleared.
    void ResolveAccount(const std::string& code, std::string& account, std::string& sub, std::string& dept) const;

private:
    void exportDictionary(bool supplier);
    void importDictionary(bool supplier);
    // Throws, naming the line, when a data line that the import reads lacks whole fields.
    void checkDataLines() const;
    std::string titleMapValue(const std::string& key) const;

    std::string m_cachedFacility = "**";
};
