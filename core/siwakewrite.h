#pragma once
// TSiwakeWrite: reads, checks, writes, deletes and restores journal entries of the open company
// database (DM->IBDatabaseDAT). One entry is a TSWKREC with a debit side and a credit side; the
// database keeps it as two SIWAKE lines. Writing goes through the stored procedures SP_SIWAKE_INS
// and SP_SIWAKE_UPD, deleting through SP_SIWAKE_DEL; reading through SIWAKE, SIWAKE_VIEW or the
// past-year views.
//
// Use: create the writer once per import, set MessageMode (1 for imported data), bind the
// caller's transaction with SetTransaction, load the accounts of a branch with SetSCode, and then
// for each entry InitSiwakeRec (or GetSiwake), fill it, TestSiwake, and PutSiwake when the test
// passed. The writer joins the caller's transaction; with CommitAfterUse set before a call, that
// call starts the transaction when it is inactive and commits it (or rolls it back) at its end,
// and clears the flag.
//
// Each query text has a statement of its own, prepared once and executed again with new
// parameters. What FindKamoku, TestSiwake's account checks and GetKamokuArray read of the account
// masters is kept for the rest of the transaction and answered again for the same codes. The
// writer forgets it when the transaction ends, on SetTransaction, and when its own writing may
// have added account rows (the journal procedures add the KAMOKU_SZ row of a combination they do
// not find: an entry whose codes the writer did not find as they stand, a restored entry). A
// caller that changes the account masters inside the writer's transaction calls SetTransaction
// again before the writer's next check.
//
// Database errors are logged through HandleDbError (source "TSiwakeWrite.<method>", no message
// shown) and thrown on to the caller, except a lock conflict in PutSiwake, which is answered with
// PutSiwakeLocked. TestSiwake reports a failed check only through its result, code and message.
//
// Account codes: the sides carry the codes users see (KAMOKUMST.USERCODE), as the procedures
// take them; the tax rules compare them with the user codes of the special accounts in AccInf.
#include "core/accinf.h"
#include "core/consumptiontax.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/currency.h"
#include "platform/date.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One side of a journal entry (columns without prefix or L_ for the debit side, R_ for the
// credit side).
struct TSwkBalance {
    std::string KGROUP;   // account group (GROUPM1 of the account)
    std::string KCODE;    // the account's user code (USERCODE)
    std::string HCODE;    // sub-account; " " none
    std::string BCODE;    // department; " " none
    std::string KNAME, HNAME, BNAME;
    std::int32_t TAXCODE = 910;
    std::int32_t TAXUH = 0;
    std::int32_t TAXDC = 0;
    Currency NUK, ZEI, RIT;
    std::int32_t SIKIN = 0;      // funds code
    std::int32_t ZeiRituKbn = 0;  // the side's tax-rate kind (a rate number, not a column)
};

// One journal entry. Dates of day 0 are "none" and are written as NULL.
struct TSWKREC {
    std::string PCName;  // not written to the database
    std::int32_t REC = 0;     // the debit line's record number; 0 for a new entry
    std::int32_t SITREC = 0;  // entry number within the facility
    std::int32_t SWKREC = 0;  // entry number shared by the two lines
    std::int32_t SWKNO = 0;
    std::int32_t DELFLG = 0;
    std::int32_t TAISHAKU = 1;
    Date HIZUKE;
    std::int32_t MNUM = 0;     // period 1-16, set by TestSiwake
    std::int32_t KESSAN = 0;   // 1 the closing entry
    std::int32_t SDAYNUM = 0;  // serial within the day
    std::int32_t MDAYNUM = 0;
    std::int32_t DNUM = 0;
    std::int32_t SNUM = 0;     // cost-unit code, 0 none
    std::string SCODE;         // branch or facility
    TSwkBalance L;             // debit side
    TSwkBalance R;             // credit side
    Currency KINGAKU, ZEIGAKU;
    std::int32_t ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0;
    std::int32_t OLDRATE = 0;  // the entry's tax-rate kind
    std::int32_t TEKCODE = 0;
    std::string TEKTEXT;
    std::int32_t TORCODE = 0;
    std::string TORTEXT;
    std::int32_t FUSEN1 = 0, FUSEN2 = 0, FUSEN3 = 0, FUSEN4 = 0, FUSEN5 = 0;
    Date CTIME;                // audit check time; after day 0 once audited
    std::string COMMENT, AO_COMMENT, LINKKEY;
    std::int32_t LINKKUB = 0, LINKREC = 0, LOCALFLG = 0, RESERVE1 = 0, RESERVE2 = 0;
    Date RTIME;                // time written
    std::int32_t OPCODE = 0;
    Date SHONIN_HIZUKE;        // approval date; after day 0 once approved
    std::int32_t SHONIN_OPCODE = 0;
    std::string SHONIN_NAME;
};

// The tax fields of an entry for the consumption-tax routines, and back. The sides' rate numbers
// travel as the sides' ZeiRituKbn.
TSiwakeZeiRec SiwakeZeiRecOf(const TSWKREC& entry);
void ApplySiwakeZeiRec(TSWKREC& entry, const TSiwakeZeiRec& zei);
// The tax settings of the open company for the journal writer: the special accounts by their
// user codes, since the entries carry user codes.
TaxSettings SiwakeTaxSettings(const TACCINF& accInf);

// One row of the account array: an account, one of its sub-accounts and one department.
struct TKamokuRec {
    struct Kamoku {
        std::string KCODE, USERCODE;
        std::int32_t REC = 0;
        std::string GROUPM1, GROUPM2, KNAME;
        std::int32_t BLDAC = 0, DAC = 0, DELFLG = 0;
        std::int32_t TAX_LCODE = 0, TAX_RCODE = 0, FUN_LCODE = 0, FUN_RCODE = 0;
        std::string HOJOSW, BPFLG, KEIHKUBU;  // HOJOSW and KEIHKUBU trimmed
        std::int32_t EXT1_KS = 0, EXT1_A4 = 0, EXT1_A3 = 0;
        std::int32_t ZEIRITUKBN = 0;
        // Set in the first row of an account's group: any row has a sub-account / a department.
        bool HasHojo = false;
        bool HasBumon = false;
    } Kamoku;
    struct Hojo {
        std::string KCODE, HCODE, HNAME;
        std::int32_t REC = 0;
        std::int32_t TAX_LCODE = 0, TAX_RCODE = 0;
        std::int32_t ZEIRITUKBN = 0;
    } Hojo;
    struct Bumon {
        std::string BCODE, BNAME;
    } Bumon;
};

// The account that FindKamoku found last: the requested codes and the master's fields.
struct TSiwakeKamoku {
    // Requested.
    std::string SCODE, BCODE, HCODE, USERCODE;
    // Found.
    bool Found = false;
    std::string SNAME, BNAME;
    std::string KCODE;  // internal account code
    std::int32_t REC = 0;
    std::string GROUPM1, GROUPM2, KNAME;
    std::int32_t BLDAC = 0, DAC = 0, DELFLG = 0;
    std::int32_t TAX_LCODE = 0, TAX_RCODE = 0, FUN_LCODE = 0, FUN_RCODE = 0;
    std::string HOJOSW, BPFLG, KEIHKUBU;
    std::int32_t EXT1_A4 = 0, EXT1_A3 = 0, EXT1_KS = 0;
    std::string HNAME;
    std::int32_t H_TAX_LCODE = 0, H_TAX_RCODE = 0;
    std::int32_t ZEIRITUKBN = 0, H_ZEIRITUKBN = 0;
};

// TestSiwake's codes, in the order the checks run.
enum TSiwakeErrorCode : std::int32_t {
    SiwakeOk = 0,
    SiwakeErrDate = 1,          // date outside the year or closing kind wrong
    SiwakeErrAudited = 2,       // audited entry
    SiwakeErrAuditedDate = 3,   // date on or before the audit fix date
    SiwakeErrApproved = 40,     // approved entry
    SiwakeErrCostUnit = 4,
    SiwakeErrBranch = 5,
    SiwakeErrDebitAccount = 11,     // account, sub-account or department of the debit side
    SiwakeErrDebitTaxCode = 12,
    SiwakeErrDebitTaxAccount = 13,  // pairing of account and tax code
    SiwakeErrDebitTaxCounter = 14,  // the other side's code next to a tax account
    SiwakeErrDebitTaxShokuchi = 15,
    SiwakeErrDebitTaxTokutei = 16,
    SiwakeErrCreditAccount = 21,
    SiwakeErrCreditTaxCode = 22,
    SiwakeErrCreditTaxAccount = 23,
    SiwakeErrCreditTaxCounter = 24,
    SiwakeErrCreditTaxShokuchi = 25,
    SiwakeErrCreditTaxTokutei = 26,
    SiwakeErrAmount = 31,
    SiwakeErrRates = 41,  // the two sides' rates differ
};

// PutSiwake's answer when the entry's rows are locked by another transaction: nothing was
// written (and, with CommitAfterUse, the transaction was rolled back and started again).
inline constexpr std::int32_t PutSiwakeLocked = -3;

class TSiwakeWrite {
public:
    TSiwakeWrite();
    ~TSiwakeWrite();
    TSiwakeWrite(const TSiwakeWrite&) = delete;
    TSiwakeWrite& operator=(const TSiwakeWrite&) = delete;

    std::uint8_t MessageMode = 0;     // 0 entry on screen, 1 imported data
    std::uint8_t CommitAfterUse = 0;  // 1: the next operation owns its transaction
    std::int32_t KakoMode = 0;        // 0 current entries, 1 and 2 the past-year views
    // [1] accounts, [2] tax codes, [3] amount, [4] clean description texts, [5] cost unit,
    // [6] approval; [0] is not consulted.
    std::array<bool, 7> Checks{true, true, true, true, true, true, true};

    // Cost units: (code text, value) pairs; empty unless the caller fills them.
    std::vector<std::pair<std::string, std::int32_t>> KobetuGenkaList;
    int KobetuGenkaIndex = -1;  // the one found last

    // The transaction the writer works in (not owned); a company database transaction.
    void SetTransaction(db::Transaction* transaction);
    db::Transaction* Transaction() const { return m_transaction; }

    const std::string& SCode() const { return m_scode; }
    // Keeps the code and loads its accounts (GetKamokuArray).
    void SetSCode(const std::string& code);

    // Loads the account array of a branch or facility; true when done.
    bool GetKamokuArray(const std::string& code);
    const std::vector<TKamokuRec>& KamokuArray() const { return m_kamoku; }
    // "USERCODE=first row" lines, one per account.
    const std::vector<std::string>& KamokuIndex() const { return m_index; }
    int KamokuCount() const { return static_cast<int>(m_kamoku.size()); }

    // Looks one account up and fills CurrentKamoku(); true when found. Codes longer than six
    // characters answer false without a query.
    bool FindKamoku(const std::string& scode, const std::string& bcode, const std::string& hcode,
                    const std::string& usercode);
    const TSiwakeKamoku& CurrentKamoku() const { return m_current; }

    // Resets an entry for a new journal line.
    void InitSiwakeRec(TSWKREC& entry, std::int32_t kessan, Date date) const;
    // True when the entry passes; otherwise errorCode (TSiwakeErrorCode) and message say why.
    bool TestSiwake(TSWKREC& entry, std::int32_t& errorCode, std::string& message);
    // Inserts (REC 0) or updates the entry: the new REC after an insert, 0 after an update, -1
    // (the entry is deleted or unknown) or -2 (changed meanwhile; REC becomes the current
    // version) from the update procedure, PutSiwakeLocked on a lock conflict.
    std::int32_t PutSiwake(TSWKREC& entry);
    // Reads one entry by REC (the initialised entry when there is none).
    void GetSiwake(TSWKREC& entry, std::int32_t rec, bool fromView);
    // Deletes the entry: the procedure's result plus one.
    std::int32_t DeleteSiwake(std::int32_t swkrec);
    // Undeletes the entry's deleted lines with a new serial within the day; 1.
    std::int32_t RestoreSiwake(std::int32_t swkrec);

private:
    struct Lookups;

    db::Statement& statement(const std::string& sql);
    void closeStatement();
    // What this transaction has read of the account masters (started afresh for a new one).
    Lookups& lookups();
    void forgetLookups();
    db::Transaction& transaction();
    bool dataVersionAtLeast(const char* version) const;
    const char* msg(int index) const;
    std::string missingCode(const std::string& scode, const TSwkBalance& side, bool debit);
    bool checkSide(TSWKREC& entry, bool debit, bool stored, const TSWKREC& storedEntry, std::int32_t& errorCode,
                   std::string& message);

    db::Transaction* m_transaction = nullptr;
    std::unordered_map<std::string, std::unique_ptr<db::Statement>> m_statements;  // by query text
    std::unique_ptr<Lookups> m_lookups;
    std::string m_scode;
    TSiwakeKamoku m_current;
    std::vector<TKamokuRec> m_kamoku;
    std::vector<std::string> m_index;
};
