#pragma once
// TCashBookImport: takes a received company database into the open company data set (DM) — the
// run behind the cash-book loader screen. Three modes, as the pair (Source, ImportKind):
//   (0, 1) a client's cash book: checks, account system, sub-accounts, cash journals, cash-balance
//          comparison;
//   (1, 1) a sender's data: checks, account system, sub-accounts, opening balances, cash journals;
//   (1, 0) the received database replaces the company database: the company's dictionaries and
//          data-list name move into it, then the file replacement (core/replaceddatabase.h).
// A run writes into one database only, the company (import) or the received database
// (replacement), in one transaction that it commits or discards whole; the other database is read
// in a read-only transaction of its own. Every step logs its failure as an entry of Log.
// No widgets: the screen listens through the hooks.
#include "cashbook/jisyoloader.h"
#include "cashbook/morvanelog.h"
#include "core/sitenlist.h"
#include "core/siwakewrite.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The minimum version of a received database that a hosting program may set (major, minor,
// release); nothing in this system sets it.
inline std::array<std::int32_t, 3> CashBookMinVersion{0, 0, 0};

struct TReceiveKamokuInfo {
    std::string GroupCode, UserCode, Name;
    std::int32_t Use = 0;
    std::string HojoSw;
};

// Message fields of the journal entry in hand.
struct TSiwakeInfo {
    std::int32_t EntryNo = 0;
    std::string Date, Partner, Summary, Amount;
};

// The file operations of the replacement (DM's, in the current connection mode); a test may put
// failing ones in their place.
struct TReplaceFileOps {
    std::function<bool(const std::string&)> exists;
    std::function<bool(const std::string&, const std::string&)> move;
    std::function<bool(const std::string&, const std::string&)> copy;
    std::function<bool(const std::string&)> remove;
    // Keeps the file also under the backup's name while it stays under its own.
    std::function<bool(const std::string&, const std::string&)> keep;
    // True when target holds what source holds (size, and bytes where the files are local).
    std::function<bool(const std::string&, const std::string&)> same;
};
TReplaceFileOps DefaultReplaceFileOps();

class TCashBookImport {
public:
    TCashBookImport();
    ~TCashBookImport();
    TCashBookImport(const TCashBookImport&) = delete;
    TCashBookImport& operator=(const TCashBookImport&) = delete;

    std::uint8_t Source = 0;      // 0 a client's cash book, 1 a sender's data set
    std::uint8_t ImportKind = 1;  // 1 import, 0 replace the company database
    std::uint8_t ReceiveTxActive = 0;
    std::string ReceivePath;
    std::int32_t ResultCode = 0;
    TMorvaneSyoriInfo Current;
    TMorvaneSyoriLog Log;
    std::int32_t RecvMajor = 0, RecvMinor = 0, RecvRelease = 0;
    TReplaceFileOps FileOps;

    // Screen hooks: a step's label, one progress step, an appended entry, the log cleared.
    std::function<void(const std::string&)> OnLabel;
    std::function<void()> OnStep;
    std::function<void(const TMorvaneSyoriInfo&)> OnEntry;
    std::function<void()> OnClear;
    static constexpr int ProgressMax = 7;

    // Stores the path; with a file there, the received connection is set up to open it.
    void SetReceiveDatabase(const std::string& path);
    // The whole run: in-use check, connections, import, reconnection of the company database and
    // the reload of its settings after success. Result: ResultCode.
    std::int32_t Run();
    std::int32_t GetResultCode();
    void AddLogEntry();

    // Steps of the import (the run calls them in order).
    void RunImport();
    void ClearRun();
    void FinishTransaction(bool commit);
    bool CheckReceivedData();
    bool CheckDataVersion();
    bool CheckAccountSystem();
    std::string MapOldGroupCode(const std::string& group, const std::string& kcode) const;
    bool LoadSubAccounts();
    bool LoadOpeningBalances();
    bool CleanReceivedJournals() { return true; }
    bool MoveDictionaries();
    bool MoveDataListName();
    bool ClearReceivedSettings();
    TMorvaneSyoriInfo MakeSummary() const;
    void ReplaceCompanyDatabase();
    bool LoadCashJournals();
    void CompareCashBalance();

    db::Attachment& ReceiveDatabase() { return m_receiveDb; }

private:
    void entry(std::uint8_t kind, std::int32_t code, const std::string& text);
    void label(const std::string& text);
    void step();
    void disconnectBoth();
    // The transaction of the database this run writes into (ImportKind's side).
    db::Transaction& writtenTransaction();
    std::string receivedOpeningSelect() const;

    // Journal step internals (one received row in hand).
    struct Held {
        bool found = false;
        std::int32_t REC = 0, SWKNO = 0, LINKREC = 0, DELFLG = 0, RESERVE1 = 0, RESERVE2 = 0;
        bool deleted = false;
    };
    struct Received;
    // Company entries (their RECs) by RESERVE1 and by LINKKEY with LINKKUB 10: neither column is
    // indexed, so each lookup would read the whole journal, which grows as the import writes.
    // A REC listed here is a candidate only; the lookup checks it against its conditions.
    struct CompanyKeys {
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> byReserve1;
        std::unordered_map<std::string, std::vector<std::int32_t>> byLinkKey;
    };
    int FindCompanyEntry(const Received& r, Held& h);
    void LoadCompanyKeys();
    void NoteCompanyEntry(std::int32_t swkrec);
    static void noteKeys(CompanyKeys& keys, db::Statement& q);
    bool NeedsOverwrite(const Received& r, const Held& h) const;
    void SetEntryLink(const Received& r, const Held& h);
    void RestoreCompanyEntry(const Received& r, const Held& h);
    void FillFromReceived(const Received& r);
    std::int32_t CheckAndWrite(std::string& message, const Received& r, const Held& h);
    void AddEntryMessage(std::int32_t code, const std::string& message);
    // The journal step's statement of this text on tr, prepared once for the step and executed
    // again with new parameters.
    db::Statement& prepared(db::Transaction& tr, const std::string& sql);

    db::Attachment m_receiveDb;
    db::Transaction m_receiveTx;   // ReceiveIBTransaction
    db::Transaction m_companyTx;   // the run's transaction on the company database
    bool m_companyTxStarted = false;  // started by the run, so ended by it
    TSitenList m_sitenList;
    TJisyoLoader m_jisyo;
    TSiwakeWrite m_writer;
    TSWKREC m_record;
    TSiwakeInfo m_info;
    const Received* m_received = nullptr;  // the received entry in hand, named in refusals
    CompanyKeys m_keys;
    std::unordered_map<std::string, std::unique_ptr<db::Statement>> m_prepared;
};
