/*
 * Checks, stores, reads, deletes and restores journal entries through SQL and stored procedures,
 * and looks up the account, sub-account and department masters they refer to. An entry normally
 * passes TestSiwake, which also fills in derived fields, and then PutSiwake, which writes them as
 * they stand. The operations share a transaction, a cache of statements by SQL text and a cache of
 * look-up answers that is valid for one transaction generation. CommitAfterUse makes the next
 * operation end the transaction; operations clear it when they finish, except after a lock
 * conflict. SetTransaction must come first.
 */
#include "core/siwakewrite.h"

#include "core/accrecord.h"
#include "core/calendar.h"
#include "core/dberror.h"
#include "core/textroutines.h"
#include "db/error.h"
#include "platform/text.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace {

// The texts of the checks: column 0 for entry on screen, column 1 for imported data.
enum Msg {
    // These values index the rows of kMessages without a range check, so a new message must be
    // inserted at the same position in both places.
    MsgDate, MsgAudited, MsgAuditedDate,
    MsgDebitAccount, MsgDebitHojo, MsgDebitBumon, MsgDebitTax,
    MsgCreditAccount, MsgCreditHojo, MsgCreditBumon, MsgCreditTax,
    MsgAmountMissing, MsgAmountNegative, MsgAmountTooLarge,
    MsgCostUnit, MsgBranch, MsgApproved, MsgRates,
};

const char* const kMessages[][2] = {
    {"日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
    {"監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"},
    {"監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"},
    {"借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"},
    {"借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"},
    {"借方の部門コードが見つかりません。", "借方の部門コードの設定が不正です。"},
    {"借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"},
    {"貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"},
    {"貸方の補助コードを入力してください。", "貸方の補助コードの設定が不正です。"},
    {"貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"},
    {"貸方の消費税コードを確認してください。", "貸方の消費税コードの設定が不正です。"},
    {"金額を入力してください。", "金額の設定が不正です。（０円 または null）"},
    {"マイナス金額は入力できません。", "金額にマイナス値が設定されました。"},
    {"金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"},
    {"個別原価コードが見つかりません。", "個別原価コードの設定が不正です。"},
    {"本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"},
    {"承認済みの仕訳は訂正できません。", "承認済みの仕訳が設定されました。"},
    {"借方と貸方の消費税率が違います。", "借方と貸方の消費税率が違います。"},
};

const char* const kKamokuColumns =
    "SELECT SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE,SI.SNAME,KM.KCODE,KM.USERCODE,KM.REC,KM.GROUPM1,KM.GROUPM2,"
    "KM.KNAME,KM.BLDAC,KM.DAC,KM.DELFLG,KM.TAX_LCODE,KM.TAX_RCODE,KM.FUN_LCODE,KM.FUN_RCODE,KM.HOJOSW,KM.BPFLG,"
    "KM.KEIHKUBU,KM.EXT1_A4,KM.EXT1_A3,KM.EXT1_KS,HM.HNAME,HM.REC,HM.TAX_LCODE AS H_TAX_LCODE,"
    "HM.TAX_RCODE AS H_TAX_RCODE,HM.BPFLG,HM.SIME,HM.SAITO,HM.CoDATE,HM.GENDO,HM.WARIAISW,HM.WARI1,HM.WARI2,"
    "HM.WARI3,HM.TEGATA,HM.YOKKMK,HM.YOKHOJ,HM.ADDRESS,HM.KOUZA,HM.BANK,HM.SITEN,HM.KANKEI,HM.TORIHIK,HM.RIRITU,"
    "HM.RIYUU,HM.TANPO,HM.YOUTO,HM.FURIKOMI,HM.KARINAME,HM.KARIDADD,BU.BNAME";
// The same list as the account array reads it: the sub-account's record number is H_REC.
const char* const kKamokuArrayColumns =
    "SELECT SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE,SI.SNAME,KM.KCODE,KM.USERCODE,KM.REC,KM.GROUPM1,KM.GROUPM2,"
    "KM.KNAME,KM.BLDAC,KM.DAC,KM.DELFLG,KM.TAX_LCODE,KM.TAX_RCODE,KM.FUN_LCODE,KM.FUN_RCODE,KM.HOJOSW,KM.BPFLG,"
    "KM.KEIHKUBU,KM.EXT1_A4,KM.EXT1_A3,KM.EXT1_KS,HM.HNAME,HM.REC AS H_REC,HM.TAX_LCODE AS H_TAX_LCODE,"
    "HM.TAX_RCODE AS H_TAX_RCODE,HM.BPFLG,HM.SIME,HM.SAITO,HM.CoDATE,HM.GENDO,HM.WARIAISW,HM.WARI1,HM.WARI2,"
    "HM.WARI3,HM.TEGATA,HM.YOKKMK,HM.YOKHOJ,HM.ADDRESS,HM.KOUZA,HM.BANK,HM.SITEN,HM.KANKEI,HM.TORIHIK,HM.RIRITU,"
    "HM.RIYUU,HM.TANPO,HM.YOUTO,HM.FURIKOMI,HM.KARINAME,HM.KARIDADD,BU.BNAME";
// Appended to the column lists only when the data version is at least 11.1.0. The code that reads
// the two fields must stay under the same test, or it asks for columns that were not selected.
const char* const kZeirituColumns = ",KM.ZEIRITUKBN,HM.ZEIRITUKBN AS H_ZEIRITUKBN";
// Being inner joins, these drop a KAMOKU_SZ row as soon as one of its masters is lacking. A blank
// sub-account or department therefore needs its own blank row in HOJOMST or BUMONMST to be found.
const char* const kKamokuJoins =
    "\nFROM KAMOKU_SZ SZ"
    "\nINNER JOIN SISETUMST SI ON (SZ.SCODE = SI.SCODE)"
    "\nINNER JOIN BUMONMST  BU ON (SZ.BCODE = BU.BCODE)"
    "\nINNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)"
    "\nINNER JOIN HOJOMST   HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE=HM.HCODE)";

// The values are passed to both procedures by position, so the order here is their argument order;
// the update puts four more in front. Each name must be bound in PutSiwake, since an unset
// parameter goes in as NULL.
const char* const kPutParams =
    ":HIZUKE,:MNUM,:KESSAN,:SDAYNUM,:MDAYNUM,:DNUM,:SNUM,:SCODE,:L_KGROUP,:L_KCODE,:L_HCODE,:L_BCODE,:L_KNAME,"
    ":L_HNAME,:L_BNAME,:L_TAXCODE,:L_TAXUH,:L_TAXDC,:L_NUK,:L_ZEI,:L_RIT,:L_SIKIN,:R_KGROUP,:R_KCODE,:R_HCODE,"
    ":R_BCODE,:R_KNAME,:R_HNAME,:R_BNAME,:R_TAXCODE,:R_TAXUH,:R_TAXDC,:R_NUK,:R_ZEI,:R_RIT,:R_SIKIN,:KINGAKU,"
    ":ZEIGAKU,:ZEIRITUNO,:AUTCALCU,:TAXCALCU,:OLDRATE,:TEKCODE,:TEKTEXT,:TORCODE,:TORTEXT, :FUSEN1,:FUSEN2,"
    ":FUSEN3,:FUSEN4,:FUSEN5,:CTIME,:COMMENT,:AO_COMMENT,:LINKKEY,:LINKKUB,:LINKREC,:LOCALFLG,:Reserve1,"
    ":Reserve2,:OPNCODE ";

// Delivers the column names that GetSiwake also reads from the views, so one reading routine
// serves them all. The approval columns are constants here: an entry read this way has a null
// approval date, whatever its approval state.
const char* const kGetSiwakeTable =
    "SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,"
    "S.SCODE,S.SITREC,"
    "\nS.KGROUP,S.KCODE,K1.USERCODE,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,"
    "S.RIT,S.SIKIN,"
    "\nS.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_USERCODE,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,"
    "S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,"
    "\nS.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT,S.TORCODE,S.TORTEXT,"
    "S.FUSEN1,S.FUSEN2,S.FUSEN3,S.FUSEN4,S.FUSEN5,S.CTIME,S.COMMENT,S.AO_COMMENT,"
    "\nS.LINKKEY,S.LINKKUB,S.LINKREC,S.LOCALFLG,S.RESERVE1,S.RESERVE2,S.RTIME,S.OPCODE,"
    "\nNULL AS SHONIN_HIZUKE,0 AS SHONIN_OPCODE, '' AS SHONIN_NAME"
    "\nFROM SIWAKE S"
    "\nINNER JOIN KAMOKUMST K1 ON (S.KCODE = K1.KCODE)"
    "\nINNER JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)"
    "\nWHERE S.REC=:REC";

// Another transaction holds the entry's lines: with a no-wait transaction the engine answers a
// lock conflict, or inside a procedure the deadlock and update-conflict codes.
bool isLockConflict(const db::Error& e) {
    constexpr std::int64_t updateConflict = 335544451;
    return e.hasGdsCode(db::gds::lockConflict) || e.hasGdsCode(db::gds::deadlock) || e.hasGdsCode(updateConflict);
}

// Callers treat an overlong code as not existing and do not send it to the engine.
bool codeTooLong(const std::string& code) { return text::charLength(code) > 6; }

bool blank(const std::string& s) { return text::trim(s).empty(); }

// Surrounding blanks do not make a difference: "100" and "100 " are the same code, so padding from
// the database is not taken for a change by the user.
bool sameCode(const std::string& a, const std::string& b) { return text::trim(a) == text::trim(b); }

void bindDate(db::Statement& s, std::string_view name, Date d) {
    if (d.isNull())
        s.setNull(name);
    else
        s.setDate(name, d);
}

// An empty search text would match at each position without end, hence the early return. The
// search goes on behind the inserted text, so a replacement that itself contains the search text,
// such as a cost unit name with "個別原価" in it, is not expanded again.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

bool useEraCalendar() { return SystemDef.Reserve4Bit10 == 1; }

// A key of several texts that no other set of texts gives: each part with its length.
std::string keyOf(std::initializer_list<std::string_view> parts) {
    // The lengths keep the borders of the parts apart: "1" and "23" give "1:12:23", while "12" and
    // "3" give "2:121:3". Plain joining would give "123" for both.
    std::string key;
    for (std::string_view p : parts) {
        key += std::to_string(p.size());
        key += ':';
        key += p;
    }
    return key;
}

// A code as the engine compares it: trailing blanks do not count (all blanks is "none").
std::string_view compared(std::string_view code) {
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    return code;
}

// A KAMOKU_SZ row by the codes the journal procedures look it up with.
std::string rowKey(std::string_view scode, std::string_view usercode, std::string_view hcode, std::string_view bcode) {
    // Used for the rows FindKamoku reads and for the codes PutSiwake is about to write. Both must
    // go through the same trimming, or a padded "100   " from the database would not match the
    // "100" of an entry.
    return keyOf({compared(scode), compared(usercode), compared(hcode), compared(bcode)});
}

// The operation's ownership of the transaction: CommitAfterUse, or an inactive transaction that
// the operation had to start, makes it end the transaction itself.
struct Ownership {
    // When both flags are false, the transaction belongs to the caller and the operation must
    // neither commit it nor roll it back.
    bool commitAfterUse = false;
    bool started = false;
    bool owns() const { return commitAfterUse || started; }
};

// Only reads the CommitAfterUse flag. Each operation resets the member itself on its way out, so
// the request holds for one operation.
Ownership beginOperation(db::Transaction& tr, std::uint8_t commitAfterUse) {
    Ownership o;
    o.commitAfterUse = commitAfterUse != 0;
    if (!tr.isActive()) {
        tr.start();
        o.started = true;
    }
    return o;
}

// Ends the transaction on the error paths. A database error raised by the commit or rollback is
// reported and swallowed here, so that it does not replace the exception the caller is about to
// rethrow. A failed commit is followed by an attempt to roll back, so the transaction is not left
// open.
void endQuietly(db::Transaction& tr, bool commit) {
    try {
        if (!tr.isActive()) return;
        if (commit)
            tr.commit();
        else
            tr.rollback();
    } catch (const db::Error& e) {
        HandleDbError(e, "TSiwakeWrite", "");
        try {
            if (tr.isActive()) tr.rollback();
        } catch (...) {
        }
    }
}

}  // namespace

// Extracts what the tax calculation works on. The side's ZeiRituKbn travels as RateNo, and
// ApplySiwakeZeiRec carries it back.
TSiwakeZeiRec SiwakeZeiRecOf(const TSWKREC& entry) {
    TSiwakeZeiRec z;
    z.HIZUKE = entry.HIZUKE;
    z.KINGAKU = entry.KINGAKU;
    z.ZEIGAKU = entry.ZEIGAKU;
    z.AUTCALCU = entry.AUTCALCU;
    z.TAXCALCU = entry.TAXCALCU;
    z.OLDRATE = entry.OLDRATE;
    auto side = [](const TSwkBalance& b) {
        TSiwakeZeiSide s;
        s.KCODE = b.KCODE;
        s.TAXCODE = b.TAXCODE;
        s.TAXUH = b.TAXUH;
        s.TAXDC = b.TAXDC;
        s.NUK = b.NUK;
        s.ZEI = b.ZEI;
        s.RIT = b.RIT;
        s.RateNo = b.ZeiRituKbn;
        return s;
    };
    z.L = side(entry.L);
    z.R = side(entry.R);
    return z;
}

// Counterpart of SiwakeZeiRecOf, but HIZUKE and the sides' KCODE are not written back: a change to
// them in the tax record has no effect on the entry.
void ApplySiwakeZeiRec(TSWKREC& entry, const TSiwakeZeiRec& z) {
    entry.KINGAKU = z.KINGAKU;
    entry.ZEIGAKU = z.ZEIGAKU;
    entry.AUTCALCU = z.AUTCALCU;
    entry.TAXCALCU = z.TAXCALCU;
    entry.OLDRATE = z.OLDRATE;
    auto side = [](TSwkBalance& b, const TSiwakeZeiSide& s) {
        b.TAXCODE = s.TAXCODE;
        b.TAXUH = s.TAXUH;
        b.TAXDC = s.TAXDC;
        b.NUK = s.NUK;
        b.ZEI = s.ZEI;
        b.RIT = s.RIT;
        b.ZeiRituKbn = s.RateNo;
    };
    side(entry.L, z.L);
    side(entry.R, z.R);
}

// Takes the user codes of the special accounts, because KCODE in an entry's sides also holds the
// user code. Internal codes here would not match in the tax checks.
TaxSettings SiwakeTaxSettings(const TACCINF& a) {
    TaxSettings s;
    s.TAXKANNI = a.TAXKANNI;
    s.TAXJIGYOU = a.TAXJIGYOU;
    s.TAXU_HASUU = a.TAXU_HASUU;
    s.TAXH_HASUU = a.TAXH_HASUU;
    s.KaribaraiZeiCode = a.KaribaraiZeiUserCode;
    s.KariukeZeiCode = a.KariukeZeiUserCode;
    s.ShokuchiCode = a.ShokuchiUserCode;
    s.DataVerMajor = a.DataVerMajor;
    s.DataVerMinor1 = a.DataVerMinor1;
    s.DataVerMinor2 = a.DataVerMinor2;
    return s;
}

// Answers of the account look-ups within one transaction, by query text and codes.
struct TSiwakeWrite::Lookups {
    // The transaction generation these answers were read in; lookups() drops the whole set when it
    // differs.
    std::uint64_t generation = 0;
    std::unordered_map<std::string, TSiwakeKamoku> kamoku;  // FindKamoku, found or not
    std::unordered_map<std::string, int> counts;            // TestSiwake's row counts of an account
    struct Array {
        std::vector<TKamokuRec> rows;
        std::vector<std::string> index;
    };
    std::unordered_map<std::string, Array> arrays;  // GetKamokuArray
    // KAMOKU_SZ rows that FindKamoku found: a journal line with these codes adds no row.
    std::unordered_set<std::string> rows;
};

// Constructor and destructor are defined after Lookups because destroying it through a
// std::unique_ptr needs the complete type.
TSiwakeWrite::TSiwakeWrite() = default;
TSiwakeWrite::~TSiwakeWrite() = default;

// The cached statements were created on the old transaction and the answers were read in it, so
// both are dropped before the pointer changes. The account array loaded by GetKamokuArray stays.
void TSiwakeWrite::SetTransaction(db::Transaction* transaction) {
    m_statements.clear();
    m_lookups.reset();
    m_transaction = transaction;
}

// Raises std::logic_error, not db::Error, so the operations' handlers for database errors do not
// report it.
db::Transaction& TSiwakeWrite::transaction() {
    if (!m_transaction) throw std::logic_error("TSiwakeWrite: no transaction (SetTransaction)");
    return *m_transaction;
}

// Returns the one statement that belongs to this SQL text, creating it at first use. A second
// request for the same text gives the same object with its parameters cleared, so a caller must be
// done with the previous result and bind all parameters again. The reference stays valid until
// SetTransaction empties the cache.
db::Statement& TSiwakeWrite::statement(const std::string& sql) {
    db::Transaction& tr = transaction();
    std::unique_ptr<db::Statement>& s = m_statements[sql];
    if (!s)
        s = std::make_unique<db::Statement>(tr, sql);
    else
        s->clearParams();  // as a new statement: what this call does not set is NULL
    return *s;
}

// Closes every cached statement, not just the last one used, so an operation that was interrupted
// by an error leaves no open cursor. The statements remain in the cache for the next call.
void TSiwakeWrite::closeStatement() {
    for (auto& [sql, s] : m_statements) s->close();
}

// Creates the answer cache or replaces an outdated one. The returned reference dies with
// forgetLookups and with the next generation, so do not keep it across either.
TSiwakeWrite::Lookups& TSiwakeWrite::lookups() {
    const std::uint64_t generation = transaction().generation();
    if (!m_lookups || m_lookups->generation != generation) {
        m_lookups = std::make_unique<Lookups>();
        m_lookups->generation = generation;
    }
    return *m_lookups;
}

// Must be called before a statement that may add or change KAMOKU_SZ rows; otherwise a cached "not
// found" or row count could outlive the change.
void TSiwakeWrite::forgetLookups() { m_lookups.reset(); }

bool TSiwakeWrite::dataVersionAtLeast(const char* version) const {
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d", AccInf.DataVerMajor, AccInf.DataVerMinor1, AccInf.DataVerMinor2);
    return IsVersionAtLeast(text, version);
}

// Only a MessageMode of 1 selects the texts for imported data; any other value gives the texts for
// entry on screen.
const char* TSiwakeWrite::msg(int index) const { return kMessages[index][MessageMode == 1 ? 1 : 0]; }

// The code is stored before the array is loaded, so it stays set even if loading raises an
// exception.
void TSiwakeWrite::SetSCode(const std::string& code) {
    m_scode = code;
    GetKamokuArray(code);
}

// Loads every account combination of one facility into m_kamoku, ordered by account, and builds
// m_index with one "usercode=position" line for each run of the same account. It answers true or
// raises the database error. An unknown code is no error and gives an empty array, which is cached
// as well.
bool TSiwakeWrite::GetKamokuArray(const std::string& code) {
    db::Transaction& tr = transaction();
    const Ownership own = beginOperation(tr, CommitAfterUse);
    try {
        const bool rates = dataVersionAtLeast("11.1.0");
        Lookups& known = lookups();
        const std::string key = keyOf({rates ? "1" : "0", code});
        // A repeated request within the transaction is answered from the copy. It must still end
        // an owned transaction and clear CommitAfterUse, just as the full path does.
        if (auto hit = known.arrays.find(key); hit != known.arrays.end()) {
            m_kamoku = hit->second.rows;
            m_index = hit->second.index;
            if (own.owns()) tr.commit();
            CommitAfterUse = 0;
            return true;
        }
        db::Statement& q = statement(std::string("SELECT COUNT(SZ.SCODE) AS RECCNT") + kKamokuJoins +
                                     "\nWHERE SZ.SCODE=:SCODE");
        q.setString("SCODE", code);
        q.execute();
        const int count = q.fetch() ? q.field("RECCNT").asInt() : 0;
        q.close();
        // The array gets its size from the count, and the loop below stops at that size, so rows
        // that appear between the two queries are not written past the end.
        m_kamoku.assign(static_cast<std::size_t>(count), TKamokuRec{});
        m_index.clear();
        if (count != 0) {
            db::Statement& s = statement(std::string(kKamokuArrayColumns) + (rates ? kZeirituColumns : "") +
                                         kKamokuJoins + "\nWHERE SZ.SCODE=:SCODE" +
                                         "\nORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE");
            s.setString("SCODE", code);
            s.execute();
            std::size_t t = 0;
            std::size_t groupStart = 0;
            std::string previous;
            bool hasHojo = false, hasBumon = false;
            bool first = true;
            while (s.fetch() && t < m_kamoku.size()) {
                TKamokuRec& r = m_kamoku[t];
                auto& k = r.Kamoku;
                k.KCODE = s.field("KCODE").asString();
                k.USERCODE = s.field("USERCODE").asString();
                k.REC = s.field("REC").asInt();
                k.GROUPM1 = s.field("GROUPM1").asString();
                k.GROUPM2 = s.field("GROUPM2").asString();
                k.KNAME = s.field("KNAME").asString();
                k.BLDAC = s.field("BLDAC").asInt();
                k.DAC = s.field("DAC").asInt();
                k.DELFLG = s.field("DELFLG").asInt();
                k.TAX_LCODE = s.field("TAX_LCODE").asInt();
                k.TAX_RCODE = s.field("TAX_RCODE").asInt();
                k.FUN_LCODE = s.field("FUN_LCODE").asInt();
                k.FUN_RCODE = s.field("FUN_RCODE").asInt();
                k.HOJOSW = text::trim(s.field("HOJOSW").asString());
                k.BPFLG = s.field("BPFLG").asString();
                k.KEIHKUBU = text::trim(s.field("KEIHKUBU").asString());
                k.EXT1_KS = s.field("EXT1_KS").asInt();
                k.EXT1_A4 = s.field("EXT1_A4").asInt();
                k.EXT1_A3 = s.field("EXT1_A3").asInt();
                auto& h = r.Hojo;
                h.KCODE = k.KCODE;
                h.HCODE = s.field("HCODE").asString();
                h.HNAME = s.field("HNAME").asString();
                h.REC = s.field("H_REC").asInt();
                h.TAX_LCODE = s.field("H_TAX_LCODE").asInt();
                h.TAX_RCODE = s.field("H_TAX_RCODE").asInt();
                r.Bumon.BCODE = s.field("BCODE").asString();
                r.Bumon.BNAME = s.field("BNAME").asString();
                if (rates) {
                    k.ZEIRITUKBN = s.field("ZEIRITUKBN").asInt();
                    h.ZEIRITUKBN = s.field("H_ZEIRITUKBN").asInt();
                }
                // A new user code starts a group. The flags for sub-accounts and departments are
                // only known once the whole group is read, so they are stored in its first row
                // when the next group begins. With rows 0 to 2 for account 100 and row 3 for 200,
                // the index is "100=0" and "200=3", and the flags sit in rows 0 and 3 only.
                if (first || k.USERCODE != previous) {
                    if (!first) {
                        m_kamoku[groupStart].Kamoku.HasHojo = hasHojo;
                        m_kamoku[groupStart].Kamoku.HasBumon = hasBumon;
                    }
                    groupStart = t;
                    hasHojo = hasBumon = false;
                    previous = k.USERCODE;
                    first = false;
                    m_index.push_back(k.USERCODE + "=" + std::to_string(t));
                }
                if (!blank(h.HCODE)) hasHojo = true;
                if (!blank(r.Bumon.BCODE)) hasBumon = true;
                ++t;
            }
            // The last group has no successor to trigger the store, so its flags are written here.
            if (!first) {
                m_kamoku[groupStart].Kamoku.HasHojo = hasHojo;
                m_kamoku[groupStart].Kamoku.HasBumon = hasBumon;
            }
            // Rows that vanished between the count and the read leave no empty tail.
            m_kamoku.resize(t);
        }
        closeStatement();
        known.arrays[key] = Lookups::Array{m_kamoku, m_index};
        if (own.owns()) tr.commit();
        CommitAfterUse = 0;
        return true;
    } catch (const db::Error& e) {
        closeStatement();
        HandleDbError(e, "TSiwakeWrite.GetKamokuArray", "");
        // Only reading took place, so an owned transaction is ended with a commit even after an
        // error.
        if (own.owns()) endQuietly(tr, true);
        CommitAfterUse = 0;
        throw;
    }
}

// Looks up one combination of facility, department, sub-account and account and leaves the details
// in m_current. It does not look at CommitAfterUse, so inside TestSiwake the flag still applies to
// the whole test. An overlong code answers false before m_current is reset, which then still holds
// the previous answer; read it only after true.
bool TSiwakeWrite::FindKamoku(const std::string& scode, const std::string& bcode, const std::string& hcode,
                              const std::string& usercode) {
    if (codeTooLong(scode) || codeTooLong(bcode) || codeTooLong(usercode) || codeTooLong(hcode)) return false;
    m_current = TSiwakeKamoku{};
    // No sub-account is searched as a single blank. The blank also lands in m_current.HCODE, from
    // where checkSide copies it into the entry.
    const std::string h = hcode.empty() ? std::string(" ") : hcode;
    m_current.SCODE = scode;
    m_current.BCODE = bcode;
    m_current.HCODE = h;
    m_current.USERCODE = usercode;

    db::Transaction& tr = transaction();
    // A lookup of its own (not inside TestSiwake) runs in a transaction that it commits.
    bool started = false;
    if (!tr.isActive()) {
        tr.start();
        started = true;
    }
    const bool rates = dataVersionAtLeast("11.1.0");
    std::string sql = std::string(kKamokuColumns) + (rates ? kZeirituColumns : "") + kKamokuJoins;
    // Without a department the condition is left out, and the first row fetched answers, whatever
    // its department. m_current.BCODE stays as the caller gave it.
    sql += blank(bcode) ? "\nWHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE"
                        : "\nWHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE AND SZ.BCODE=:BCODE";
    bool found = false;
    try {
        Lookups& known = lookups();
        // The query text is told by the rate columns and the department condition.
        const std::string key =
            keyOf({rates ? "1" : "0", blank(bcode) ? "-" : "B", scode, usercode, h, blank(bcode) ? std::string_view() : bcode});
        // Misses are cached too, so an import that repeats a wrong code does not query each time.
        if (auto hit = known.kamoku.find(key); hit != known.kamoku.end()) {
            // The same answer, with the codes as this call asked for them.
            m_current = hit->second;
            m_current.SCODE = scode;
            m_current.BCODE = bcode;
            m_current.HCODE = h;
            m_current.USERCODE = usercode;
            found = m_current.Found;
        } else {
            db::Statement& q = statement(sql);
            q.setString("SCODE", scode);
            q.setString("USERCODE", usercode);
            q.setString("HCODE", h);
            if (!blank(bcode)) q.setString("BCODE", bcode);
            q.execute();
            if (q.fetch()) {
                TSiwakeKamoku& c = m_current;
                c.Found = found = true;
                c.SNAME = q.field("SNAME").asString();
                c.BNAME = q.field("BNAME").asString();
                c.KCODE = q.field("KCODE").asString();
                c.REC = q.field("REC").asInt();
                c.GROUPM1 = q.field("GROUPM1").asString();
                c.GROUPM2 = q.field("GROUPM2").asString();
                c.KNAME = q.field("KNAME").asString();
                c.BLDAC = q.field("BLDAC").asInt();
                c.DAC = q.field("DAC").asInt();
                c.DELFLG = q.field("DELFLG").asInt();
                c.TAX_LCODE = q.field("TAX_LCODE").asInt();
                c.TAX_RCODE = q.field("TAX_RCODE").asInt();
                c.FUN_LCODE = q.field("FUN_LCODE").asInt();
                c.FUN_RCODE = q.field("FUN_RCODE").asInt();
                c.HOJOSW = text::trim(q.field("HOJOSW").asString());
                c.BPFLG = q.field("BPFLG").asString();
                c.KEIHKUBU = text::trim(q.field("KEIHKUBU").asString());
                c.EXT1_A4 = q.field("EXT1_A4").asInt();
                c.EXT1_A3 = q.field("EXT1_A3").asInt();
                c.EXT1_KS = q.field("EXT1_KS").asInt();
                c.HNAME = q.field("HNAME").asString();
                c.H_TAX_LCODE = q.field("H_TAX_LCODE").asInt();
                c.H_TAX_RCODE = q.field("H_TAX_RCODE").asInt();
                if (rates) {
                    c.ZEIRITUKBN = q.field("ZEIRITUKBN").asInt();
                    c.H_ZEIRITUKBN = q.field("H_ZEIRITUKBN").asInt();
                }
                // Records the codes of the row actually read, not those asked for. With a blank
                // department these can differ, and PutSiwake may only rely on a row that really
                // exists with the entry's own codes.
                known.rows.insert(rowKey(q.field("SCODE").asString(), q.field("USERCODE").asString(),
                                         q.field("HCODE").asString(), q.field("BCODE").asString()));
            }
            closeStatement();
            known.kamoku.emplace(key, m_current);
        }
    } catch (const db::Error&) {
        closeStatement();
        // The error goes on without a message from here; TestSiwake reports it when the look-up
        // was part of a test.
        if (started) endQuietly(tr, true);
        throw;
    }
    if (started) tr.commit();
    return found;
}

// Resets the whole record, so whatever the caller wants to keep must be set afterwards. The tax
// rate number is determined from the given date and written to OLDRATE and both sides, which
// therefore start out equal, as the rate comparison in TestSiwake expects.
void TSiwakeWrite::InitSiwakeRec(TSWKREC& entry, std::int32_t kessan, Date date) const {
    entry = TSWKREC{};
    entry.PCName = SystemDef.PCName;
    entry.TAISHAKU = 1;
    entry.HIZUKE = date;
    entry.KESSAN = kessan;
    entry.L.TAXCODE = entry.R.TAXCODE = 910;
    entry.RTIME = Date::now();
    entry.OPCODE = SystemDef.OpKey;
    const int rate = ZeiRituNoForDate(0, date, SiwakeTaxSettings(AccInf));
    entry.OLDRATE = entry.L.ZeiRituKbn = entry.R.ZeiRituKbn = rate;
}

// Called when FindKamoku found nothing, to choose the message that helps most. It asks for the
// account, the facility, the sub-account of that account and the department, in this order, and
// stops at the first one absent. If each exists on its own, only the combination is missing, and
// the account message is given.
std::string TSiwakeWrite::missingCode(const std::string& scode, const TSwkBalance& side, bool debit) {
    // FindKamoku asks for the combination; name the first code of it that the masters lack.
    auto absent = [&](const std::string& sql, const std::string& code, const std::string& account = std::string()) {
        // An overlong code cannot be in the masters, so it counts as absent without a query.
        if (codeTooLong(code) || codeTooLong(account)) return true;
        db::Statement& q = statement(sql);
        q.setString("CODE", code);
        // Only the sub-account query has this second parameter, because a sub-account code is
        // meaningful only together with its account.
        if (!account.empty()) q.setString("USERCODE", account);
        q.execute();
        const bool none = !q.fetch() || q.field(std::size_t{0}).asInt() == 0;
        q.close();
        return none;
    };
    if (absent("SELECT COUNT(*) FROM KAMOKUMST WHERE USERCODE=:CODE", side.KCODE))
        return msg(debit ? MsgDebitAccount : MsgCreditAccount);
    if (absent("SELECT COUNT(*) FROM SISETUMST WHERE SCODE=:CODE", scode)) {
        std::string text = msg(MsgBranch);
        if (AccInf.DATATYPE == 3) text = replaceAll(text, "本・支店", "施設");
        return text;
    }
    if (!blank(side.HCODE) &&
        absent("SELECT COUNT(*) FROM HOJOMST HM INNER JOIN KAMOKUMST KM ON (HM.KCODE=KM.KCODE)"
               " WHERE HM.HCODE=:CODE AND KM.USERCODE=:USERCODE",
               side.HCODE, side.KCODE))
        return msg(debit ? MsgDebitHojo : MsgCreditHojo);
    if (!blank(side.BCODE) && absent("SELECT COUNT(*) FROM BUMONMST WHERE BCODE=:CODE", side.BCODE))
        return msg(debit ? MsgDebitBumon : MsgCreditBumon);
    return msg(debit ? MsgDebitAccount : MsgCreditAccount);
}

// Runs the account checks (Checks[1]) and the tax checks (Checks[2]) for one side and fills the
// fields of the entry that follow from the masters. The error code is 10 for debit or 20 for
// credit plus the kind of failure: a tax code not allowed for the account gives 13 on the debit
// side and 23 on the credit side. A failure leaves the changes made so far in the entry.
bool TSiwakeWrite::checkSide(TSWKREC& entry, bool debit, bool stored, const TSWKREC& st, std::int32_t& errorCode,
                             std::string& message) {
    TSwkBalance& side = debit ? entry.L : entry.R;
    TSwkBalance& other = debit ? entry.R : entry.L;
    const TSwkBalance& was = debit ? st.L : st.R;
    const std::int32_t base = debit ? 10 : 20;
    const TaxSettings tax = SiwakeTaxSettings(AccInf);

    if (Checks[1]) {
        if (!FindKamoku(entry.SCODE, side.BCODE, side.HCODE, side.KCODE)) {
            errorCode = base + 1;
            message = missingCode(entry.SCODE, side, debit);
            return false;
        }
        // Refers to m_current itself, so it would change under a further FindKamoku call; the
        // names must be taken before one.
        const TSiwakeKamoku& k = m_current;
        side.KGROUP = k.GROUPM1;
        side.SIKIN = debit ? k.FUN_LCODE : k.FUN_RCODE;
        side.HCODE = k.HCODE;
        side.BCODE = k.BCODE;
        // New entries always take the names from the masters, so a name supplied by the caller is
        // overwritten.
        if (!stored) {
            side.KNAME = k.KNAME;
            side.HNAME = k.HNAME;
            side.BNAME = k.BNAME;
        } else {
            // A stored entry keeps the names it was written with unless the user changed the
            // name or the code it belongs to.
            const bool accountChanged = !sameCode(side.KCODE, was.KCODE);
            // For example, if an account was renamed after the entry was written and only the
            // amount is corrected now, name and code equal the stored ones and the old name stays.
            // A new code or an edited name brings in the current master name.
            if (side.KNAME != was.KNAME || accountChanged) side.KNAME = k.KNAME;
            if (side.HNAME != was.HNAME || accountChanged || !sameCode(side.HCODE, was.HCODE)) side.HNAME = k.HNAME;
            if (side.BNAME != was.BNAME || !sameCode(side.BCODE, was.BCODE)) side.BNAME = k.BNAME;
        }
        // The condition text is part of the cache key, since the two counts below concern the same
        // account but different rows. Both conditions must use exactly the parameters SCODE and
        // USERCODE.
        auto count = [&](const char* where) {
            Lookups& known = lookups();
            const std::string key = keyOf({where, entry.SCODE, side.KCODE});
            if (auto hit = known.counts.find(key); hit != known.counts.end()) return hit->second;
            db::Statement& q = statement(std::string("SELECT COUNT(K.SCODE) FROM KAMOKU_SZ K"
                                                     "\nINNER JOIN KAMOKUMST KM ON (K.KCODE=KM.KCODE)\n") +
                                         where);
            q.setString("SCODE", entry.SCODE);
            q.setString("USERCODE", side.KCODE);
            q.execute();
            const int n = q.fetch() ? q.field(std::size_t{0}).asInt() : 0;
            q.close();
            known.counts.emplace(key, n);
            return n;
        };
        // Counts the account's rows without a department. With just the blank sub-account there is
        // one row, and leaving it blank is fine. With a blank one and "01" there are two, so a
        // sub-account has to be chosen.
        if (count("WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.BCODE=' ')") > 1 && blank(side.HCODE)) {
            errorCode = base + 1;
            message = msg(debit ? MsgDebitHojo : MsgCreditHojo);
            return false;
        }
        // The rows counted here all carry a department, so a single one already means that the
        // account is kept by department and a blank is refused. That is why the limit is 0 and not
        // 1 as above.
        if (count("WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.HCODE=' ') AND (K.BCODE<>' ')") > 0 &&
            blank(side.BCODE)) {
            errorCode = base + 1;
            message = msg(debit ? MsgDebitBumon : MsgCreditBumon);
            return false;
        }
    }

    if (Checks[2]) {
        // Changes the tax code in the entry itself, so the checks below and the later write work
        // with the normalised code.
        NormalizeTaxCode(side.TAXCODE, tax);
        std::string category, name;
        // Also fills the side's TAXUH and TAXDC from the tax code; the caller does not have to
        // supply them. Category and name are not needed here.
        if (!TaxCodeInfo(side.TAXCODE, category, name, side.TAXUH, side.TAXDC)) {
            errorCode = base + 2;
            message = msg(debit ? MsgDebitTax : MsgCreditTax);
            return false;
        }
        std::string rule;
        if (!CheckTaxCodeForAccount(rule, side.KCODE, side.TAXCODE, tax)) {
            errorCode = base + 3;
            message = rule;
            return false;
        }
        rule.clear();
        // Compares this account with the tax code of the opposite side. As checkSide runs once for
        // each side, both directions are covered.
        if (!CheckCounterTaxCode(rule, side.KCODE, other.TAXCODE, tax)) {
            errorCode = base + 4;
            message = rule;
            return false;
        }
        rule.clear();
        if (!CheckShokuchiTaxCode(rule, side.KCODE, side.TAXCODE, tax)) {
            errorCode = base + 5;
            message = rule;
            return false;
        }
        rule.clear();
        if (!CheckTokuteiShiire(rule, side.TAXCODE, side.ZeiRituKbn, entry.HIZUKE, useEraCalendar())) {
            errorCode = base + 6;
            message = rule;
            return false;
        }
    }
    return true;
}

// Runs the checks in a fixed order and stops at the first failure, giving its code and text. It
// also completes the entry: MNUM, group, names, tax attributes, possibly OLDRATE, and cleaned
// texts. PutSiwake stores these values without deriving them again, so it should follow a
// successful test of the same record. A refused entry is an ordinary false; only database errors
// are raised.
bool TSiwakeWrite::TestSiwake(TSWKREC& entry, std::int32_t& errorCode, std::string& message) {
    errorCode = SiwakeOk;
    message.clear();
    db::Transaction& tr = transaction();
    const Ownership own = beginOperation(tr, CommitAfterUse);
    auto fail = [&](std::int32_t code, std::string text) {
        errorCode = code;
        message = std::move(text);
        return false;
    };
    bool result = true;
    try {
        // The checks sit in a lambda so that each can return at once, while closing the
        // statements, committing and clearing CommitAfterUse still happen at the one exit below.
        result = [&]() {
            // 1. The stored codes and names of an entry being corrected.
            TSWKREC st;
            bool stored = false;
            if (entry.REC != 0) {
                db::Statement& q = statement(
                    "SELECT KCODE,USERCODE,HCODE,BCODE,KNAME,HNAME,BNAME,R_KCODE,R_USERCODE,R_HCODE,R_BCODE,R_KNAME,"
                    "R_HNAME,R_BNAME FROM SIWAKE_VIEW"
                    "\nWHERE REC=:REC");
                q.setInt("REC", entry.REC);
                q.execute();
                if (q.fetch()) {
                    stored = true;
                    // The user code goes into KCODE because the entry being tested holds the user
                    // code there; the internal KCODE from the view would make each account look
                    // changed.
                    st.L.KCODE = q.field("USERCODE").asString();
                    st.L.HCODE = q.field("HCODE").asString();
                    st.L.BCODE = q.field("BCODE").asString();
                    st.L.KNAME = q.field("KNAME").asString();
                    st.L.HNAME = q.field("HNAME").asString();
                    st.L.BNAME = q.field("BNAME").asString();
                    st.R.KCODE = q.field("R_USERCODE").asString();
                    st.R.HCODE = q.field("R_HCODE").asString();
                    st.R.BCODE = q.field("R_BCODE").asString();
                    st.R.KNAME = q.field("R_KNAME").asString();
                    st.R.HNAME = q.field("R_HNAME").asString();
                    st.R.BNAME = q.field("R_BNAME").asString();
                }
                q.close();
            }

            // 2. Period.
            const Date day = entry.HIZUKE.dateOnly();
            int p = DateToKikanNo(AccInf.SIME, entry.KESSAN, AccInf.KISHU, AccInf.KIMATU, day);
            // A closing entry on the last day of the year always gets period 16, replacing
            // whatever DateToKikanNo returned, including -1.
            if (entry.KESSAN == 1 && day == AccInf.KIMATU.dateOnly()) p = 16;
            // The closing kind is 0 (ordinary) or 1 (closing entry); the journal knows no other.
            if (p == -1 || (entry.KESSAN != 0 && entry.KESSAN != 1) || day < AccInf.KAISI.dateOnly() ||
                day > AccInf.KIMATU.dateOnly())
                return fail(SiwakeErrDate, msg(MsgDate));
            // The accepted period is stored in the entry and later written as MNUM.
            entry.MNUM = p;

            // 3. Audit.
            if (AccInf.KANSA_LOCK == 1 && SystemDef.AllSisetuLogon == 0 && SystemDef.JobLevel != 9) {
                // The lock is skipped for a logon to all facilities and for job level 9. Otherwise
                // an entry with an audit time of its own cannot be changed, regardless of its
                // date.
                if (!entry.CTIME.isNull() && entry.CTIME > Date()) return fail(SiwakeErrAudited, msg(MsgAudited));
                // Applies only if both audit dates are set. The fixed date is inclusive: with
                // March 31 an entry of March 31 is refused and one of April 1 passes.
                if (AccInf.KANSA_DATE > Date() && AccInf.KANSA_FIXDATE > Date() &&
                    day <= AccInf.KANSA_FIXDATE.dateOnly())
                    return fail(SiwakeErrAuditedDate, msg(MsgAuditedDate));
            }

            // 4. Approval.
            if (Checks[6] && entry.SHONIN_HIZUKE > Date()) return fail(SiwakeErrApproved, msg(MsgApproved));

            // 5. Cost unit.
            if (AccInf.KobetuGenkaKbn == 1 && Checks[5] && entry.SNUM != 0) {
                // A digits setting outside the table falls back to its first entry instead of
                // reading past the end.
                const std::size_t keta = AccInf.KobetuGenkaKeta < KobetuGenkaKetaTable.size() ? AccInf.KobetuGenkaKeta : 0;
                // The list holds the codes as text with leading zeros, so the number is padded
                // before comparing: with a width of 5, 42 is looked for as "00042".
                const std::string code = ZeroPad(std::to_string(entry.SNUM), KobetuGenkaKetaTable[keta]);
                // Keeps the position of the matching cost unit after a successful check. If the
                // check is skipped, for instance because SNUM is 0, the former value remains.
                KobetuGenkaIndex = -1;
                for (std::size_t i = 0; i < KobetuGenkaList.size(); ++i)
                    if (KobetuGenkaList[i].first == code) {
                        KobetuGenkaIndex = static_cast<int>(i);
                        break;
                    }
                if (KobetuGenkaIndex < 0) {
                    std::string text = msg(MsgCostUnit);
                    if (!AccInf.KobetuGenkaName.empty()) text = replaceAll(text, "個別原価", AccInf.KobetuGenkaName);
                    return fail(SiwakeErrCostUnit, text);
                }
            }

            // 6. Branch.
            if (AccInf.SITEN == 1 && blank(entry.SCODE)) {
                std::string text = msg(MsgBranch);
                if (AccInf.DATATYPE == 3) text = replaceAll(text, "本・支店", "施設");
                return fail(SiwakeErrBranch, text);
            }

            // 7-9. Both sides: account, then tax code.
            if (!checkSide(entry, true, stored, st, errorCode, message)) return false;
            if (!checkSide(entry, false, stored, st, errorCode, message)) return false;

            // 10. Rates.
            if (entry.L.RIT > Currency() && entry.R.RIT > Currency() && entry.L.ZeiRituKbn != entry.R.ZeiRituKbn)
                return fail(SiwakeErrRates, msg(MsgRates));
            // With no rate on either side, OLDRATE is determined again from the entry's date, so
            // that a changed date does not keep the number of another period. If one side has a
            // rate, the number stays.
            if (entry.L.RIT == Currency() && entry.R.RIT == Currency())
                entry.OLDRATE = ZeiRituNoForDate(entry.OLDRATE, entry.HIZUKE, SiwakeTaxSettings(AccInf));

            // 11. Amount.
            if (Checks[3]) {
                // The amount must lie between 1 and 9,999,999,999 units. Zero gets the message for
                // a missing amount and -5 the one for a negative amount.
                if (entry.KINGAKU < Currency::fromUnits(1))
                    return fail(SiwakeErrAmount, msg(entry.KINGAKU < Currency() ? MsgAmountNegative : MsgAmountMissing));
                if (entry.KINGAKU > Currency::fromUnits(9'999'999'999LL))
                    return fail(SiwakeErrAmount, msg(MsgAmountTooLarge));
            }

            // 12. Description texts without tabs and line breaks.
            if (Checks[4]) {
                entry.TEKTEXT = RemoveTabCrLf(entry.TEKTEXT);
                entry.TORTEXT = RemoveTabCrLf(entry.TORTEXT);
            }
            return true;
        }();
    } catch (const db::Error& e) {
        closeStatement();
        HandleDbError(e, "TSiwakeWrite.TestSiwake", "");
        // The test writes nothing to the database, so committing after an error merely ends the
        // transaction.
        if (own.owns()) endQuietly(tr, true);
        CommitAfterUse = 0;
        throw;
    }
    closeStatement();
    if (own.owns()) tr.commit();
    CommitAfterUse = 0;
    return result;
}

// Inserts the entry when REC is 0, otherwise corrects the stored one. Answers the new REC for an
// insert, 0 for a completed correction, -1 or -2 as the update procedure reports them, and
// PutSiwakeLocked when another transaction holds the lines. It does no checking of its own.
std::int32_t TSiwakeWrite::PutSiwake(TSWKREC& entry) {
    db::Transaction& tr = transaction();
    const Ownership own = beginOperation(tr, CommitAfterUse);
    const bool update = entry.REC != 0;
    std::int32_t result = 0;
    // The procedures add the KAMOKU_SZ row of a side they do not find: unless FindKamoku found
    // both sides' rows in this transaction, what was read of the masters may be out of date after.
    const Lookups& known = lookups();
    // Both sides must be known. If only the debit row was found before, the procedure may still
    // add the credit row, and cached counts or misses for that account would be wrong.
    const bool rowsKnown = known.rows.count(rowKey(entry.SCODE, entry.L.KCODE, entry.L.HCODE, entry.L.BCODE)) &&
                           known.rows.count(rowKey(entry.SCODE, entry.R.KCODE, entry.R.HCODE, entry.R.BCODE));
    // Done before the procedure runs, so the cache is gone even if the call fails halfway. The
    // reference taken above must not be used after this line.
    if (!rowsKnown) forgetLookups();
    try {
        std::string sql;
        if (update) {
            sql = std::string("SELECT NEWREC,NEWSWKREC,NEWSWKNO,UPREC,NEWSDAYNUM FROM SP_SIWAKE_UPD(") +
                  ":REC,:SWKREC,:SWKNO,:DELFLG," + kPutParams + ")";
        } else if (AccInf.DataVerMajor < 6 || (AccInf.DataVerMajor == 6 && AccInf.DataVerMinor1 == 0)) {
            // Data below version 6.1 is asked without NEWSITREC. The constant 0 under the same
            // name lets the reading code below treat both versions alike; SITREC is then 0.
            sql = std::string("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,0 AS NEWSITREC FROM SP_SIWAKE_INS(") + kPutParams + ")";
        } else {
            sql = std::string("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,NEWSITREC FROM SP_SIWAKE_INS(") + kPutParams + ")";
        }
        db::Statement& q = statement(sql);
        if (update) {
            q.setInt("REC", entry.REC);
            q.setInt("SWKREC", entry.SWKREC);
            q.setInt("SWKNO", entry.SWKNO);
            q.setInt("DELFLG", entry.DELFLG);
        }
        // Only the day is stored; the time of day is cut off. A null date is bound as NULL.
        bindDate(q, "HIZUKE", entry.HIZUKE.dateOnly());
        q.setInt("MNUM", entry.MNUM);
        q.setInt("KESSAN", entry.KESSAN);
        q.setInt("SDAYNUM", entry.SDAYNUM);
        q.setInt("MDAYNUM", entry.MDAYNUM);
        q.setInt("DNUM", entry.DNUM);
        q.setInt("SNUM", entry.SNUM);
        q.setString("SCODE", entry.SCODE);
        // One routine binds both sides, with the prefix giving the parameter name: "L_" and
        // "KCODE" make L_KCODE.
        auto side = [&](const char* p, const TSwkBalance& b) {
            const std::string x(p);
            q.setString(x + "KGROUP", b.KGROUP);
            q.setString(x + "KCODE", b.KCODE);
            q.setString(x + "HCODE", b.HCODE);
            q.setString(x + "BCODE", b.BCODE);
            q.setString(x + "KNAME", b.KNAME);
            q.setString(x + "HNAME", b.HNAME);
            q.setString(x + "BNAME", b.BNAME);
            q.setInt(x + "TAXCODE", b.TAXCODE);
            q.setInt(x + "TAXUH", b.TAXUH);
            q.setInt(x + "TAXDC", b.TAXDC);
            q.setCurrency(x + "NUK", b.NUK);
            q.setCurrency(x + "ZEI", b.ZEI);
            q.setCurrency(x + "RIT", b.RIT);
            q.setInt(x + "SIKIN", b.SIKIN);
        };
        side("L_", entry.L);
        side("R_", entry.R);
        q.setCurrency("KINGAKU", entry.KINGAKU);
        q.setCurrency("ZEIGAKU", entry.ZEIGAKU);
        q.setInt("ZEIRITUNO", entry.ZEIRITUNO);
        q.setInt("AUTCALCU", entry.AUTCALCU);
        q.setInt("TAXCALCU", entry.TAXCALCU);
        q.setInt("OLDRATE", entry.OLDRATE);
        q.setInt("TEKCODE", entry.TEKCODE);
        q.setString("TEKTEXT", entry.TEKTEXT);
        q.setInt("TORCODE", entry.TORCODE);
        q.setString("TORTEXT", entry.TORTEXT);
        q.setInt("FUSEN1", entry.FUSEN1);
        q.setInt("FUSEN2", entry.FUSEN2);
        q.setInt("FUSEN3", entry.FUSEN3);
        q.setInt("FUSEN4", entry.FUSEN4);
        q.setInt("FUSEN5", entry.FUSEN5);
        bindDate(q, "CTIME", entry.CTIME);
        q.setString("COMMENT", entry.COMMENT);
        q.setString("AO_COMMENT", entry.AO_COMMENT);
        q.setString("LINKKEY", entry.LINKKEY);
        q.setInt("LINKKUB", entry.LINKKUB);
        q.setInt("LINKREC", entry.LINKREC);
        q.setInt("LOCALFLG", entry.LOCALFLG);
        q.setInt("Reserve1", entry.RESERVE1);
        q.setInt("Reserve2", entry.RESERVE2);
        // The operator logged on now is recorded, not the OPCODE the entry was read with.
        q.setInt("OPNCODE", SystemDef.OpKey);
        q.execute();
        // Raised as a db::Error so that it takes the same path as an engine error below: reported,
        // rolled back if owned, and passed on.
        if (!q.fetch()) throw db::Error(update ? "SP_SIWAKE_UPD returned no row" : "SP_SIWAKE_INS returned no row");
        if (update) {
            const std::int32_t uprec = q.field("UPREC").asInt();
            // With -2 only REC is taken over, and with -1 the entry stays untouched. In both cases
            // the caller has to look at the answer, as no exception tells that the correction was
            // not completed in the normal way.
            if (uprec == -2) {
                entry.REC = q.field("NEWREC").asInt();
                result = -2;
            } else if (uprec == -1) {
                result = -1;
            } else {
                // The procedure may return another record number than the one corrected, so the
                // caller must go on with the numbers in the entry and not with a saved copy.
                entry.REC = q.field("NEWREC").asInt();
                entry.SWKREC = q.field("NEWSWKREC").asInt();
                entry.SWKNO = q.field("NEWSWKNO").asInt();
                entry.SDAYNUM = q.field("NEWSDAYNUM").asInt();
                entry.RTIME = Date::now();
                result = 0;
            }
        } else {
            entry.REC = q.field("NEWREC").asInt();
            entry.SWKREC = q.field("NEWSWKREC").asInt();
            entry.SDAYNUM = q.field("NEWSDAYNUM").asInt();
            // A new entry is the first of its kind, so its SWKNO equals its SWKREC.
            entry.SWKNO = entry.SWKREC;
            entry.SITREC = q.field("NEWSITREC").asInt();
            entry.RTIME = Date::now();
            result = entry.REC;
        }
        closeStatement();
    } catch (const db::Error& e) {
        closeStatement();
        // A lock is an expected result and not an error: it is answered without a message so that
        // the caller can try again with the same entry. If the caller owns the transaction, it is
        // left as it is, and the caller decides how to go on.
        if (isLockConflict(e)) {
            // Another user holds the entry: nothing was written. With CommitAfterUse the
            // transaction starts afresh for the next try and the flag stays set.
            if (own.commitAfterUse) {
                endQuietly(tr, false);
                tr.start();
            } else if (own.started) {
                endQuietly(tr, false);
            }
            return PutSiwakeLocked;
        }
        HandleDbError(e, "TSiwakeWrite.PutSiwake", "");
        // Unlike the reading operations this one rolls back, so that an owned transaction keeps no
        // partial write.
        if (own.owns()) endQuietly(tr, false);
        CommitAfterUse = 0;
        throw;
    }
    if (own.owns()) tr.commit();
    CommitAfterUse = 0;
    return result;
}

// Reads one line by REC. The record is initialised first, so if nothing is found the caller gets a
// fresh entry dated today and no error; compare entry.REC with the number asked for to tell the
// cases apart.
void TSiwakeWrite::GetSiwake(TSWKREC& entry, std::int32_t rec, bool fromView) {
    InitSiwakeRec(entry, 0, Date::today());
    db::Transaction& tr = transaction();
    const Ownership own = beginOperation(tr, CommitAfterUse);
    try {
        std::string sql;
        // KakoMode goes before fromView: with 1 or 2 the entry comes from the matching past-data
        // view, whatever fromView says.
        if (KakoMode == 1)
            sql = "SELECT * FROM KAKOSIWAKE1_VIEW WHERE REC=:REC";
        else if (KakoMode == 2)
            sql = "SELECT * FROM KAKOSIWAKE2_VIEW WHERE REC=:REC";
        else if (fromView)
            sql = "SELECT * FROM SIWAKE_VIEW WHERE REC=:REC";
        else
            sql = kGetSiwakeTable;
        db::Statement& q = statement(sql);
        q.setInt("REC", rec);
        q.execute();
        if (q.fetch()) {
            auto i = [&](const char* n) { return q.field(n).asInt(); };
            auto s = [&](const char* n) { return q.field(n).asString(); };
            auto c = [&](const char* n) { return q.field(n).asCurrency(); };
            auto d = [&](const char* n) { return q.field(n).asDate(); };
            entry.REC = i("REC");
            entry.SWKREC = i("SWKREC");
            entry.SWKNO = i("SWKNO");
            entry.DELFLG = i("DELFLG");
            entry.TAISHAKU = i("TAISHAKU");
            entry.HIZUKE = d("HIZUKE");
            entry.MNUM = i("MNUM");
            entry.KESSAN = i("KESSAN");
            entry.DNUM = i("DNUM");
            entry.SNUM = i("SNUM");
            entry.SDAYNUM = i("SDAYNUM");
            entry.MDAYNUM = i("MDAYNUM");
            entry.SCODE = s("SCODE");
            entry.SITREC = i("SITREC");
            // Reads both sides with one routine: the debit columns have no prefix, the credit ones
            // have "R_". The user code is put into KCODE, which is what FindKamoku, the tax checks
            // and PutSiwake expect there.
            auto side = [&](const std::string& p, const char* userCode, TSwkBalance& b) {
                auto col = [&](const char* n) { return (p + n); };
                b.KGROUP = q.field(col("KGROUP")).asString();
                b.KCODE = q.field(userCode).asString();
                b.HCODE = q.field(col("HCODE")).asString();
                b.BCODE = q.field(col("BCODE")).asString();
                b.KNAME = q.field(col("KNAME")).asString();
                b.HNAME = q.field(col("HNAME")).asString();
                b.BNAME = q.field(col("BNAME")).asString();
                b.TAXCODE = q.field(col("TAXCODE")).asInt();
                b.TAXUH = q.field(col("TAXUH")).asInt();
                b.TAXDC = q.field(col("TAXDC")).asInt();
                b.NUK = q.field(col("NUK")).asCurrency();
                b.ZEI = q.field(col("ZEI")).asCurrency();
                b.RIT = q.field(col("RIT")).asCurrency();
                b.SIKIN = q.field(col("SIKIN")).asInt();
            };
            side("", "USERCODE", entry.L);
            side("R_", "R_USERCODE", entry.R);
            entry.KINGAKU = c("KINGAKU");
            entry.ZEIGAKU = c("ZEIGAKU");
            entry.ZEIRITUNO = i("ZEIRITUNO");
            entry.AUTCALCU = i("AUTCALCU");
            entry.TAXCALCU = i("TAXCALCU");
            entry.OLDRATE = i("OLDRATE");
            entry.TEKCODE = i("TEKCODE");
            entry.TEKTEXT = s("TEKTEXT");
            entry.TORCODE = i("TORCODE");
            entry.TORTEXT = s("TORTEXT");
            entry.FUSEN1 = i("FUSEN1");
            entry.FUSEN2 = i("FUSEN2");
            entry.FUSEN3 = i("FUSEN3");
            entry.FUSEN4 = i("FUSEN4");
            entry.FUSEN5 = i("FUSEN5");
            entry.CTIME = d("CTIME");
            entry.COMMENT = s("COMMENT");
            entry.AO_COMMENT = s("AO_COMMENT");
            entry.LINKKEY = s("LINKKEY");
            entry.LINKKUB = i("LINKKUB");
            entry.LINKREC = i("LINKREC");
            entry.LOCALFLG = i("LOCALFLG");
            entry.RESERVE1 = i("RESERVE1");
            entry.RESERVE2 = i("RESERVE2");
            entry.RTIME = d("RTIME");
            entry.OPCODE = i("OPCODE");
            entry.SHONIN_HIZUKE = d("SHONIN_HIZUKE");
            entry.SHONIN_OPCODE = i("SHONIN_OPCODE");
            entry.SHONIN_NAME = s("SHONIN_NAME");
            // The side's own rate numbers are not read from the row; both take over OLDRATE. They
            // are thus equal after reading, and the rate check in TestSiwake reacts only if one is
            // changed later.
            entry.L.ZeiRituKbn = entry.R.ZeiRituKbn = entry.OLDRATE;
        }
        closeStatement();
    } catch (const db::Error& e) {
        closeStatement();
        HandleDbError(e, "TSiwakeWrite.GetSiwake", "");
        if (own.owns()) endQuietly(tr, true);
        CommitAfterUse = 0;
        throw;
    }
    if (own.owns()) tr.commit();
    CommitAfterUse = 0;
}

// Deletes by SWKREC, the number of the whole entry, not by the REC of a line. The procedure's
// RESULT is shifted by one, so -1 becomes 0 and 0 becomes 1. If no row comes back, the answer is 0
// as well.
std::int32_t TSiwakeWrite::DeleteSiwake(std::int32_t swkrec) {
    db::Transaction& tr = transaction();
    const Ownership own = beginOperation(tr, CommitAfterUse);
    std::int32_t res = 0;
    try {
        db::Statement& q = statement("SELECT RESULT+1 AS RES FROM SP_SIWAKE_DEL(:SWKREC,:OPCODE)");
        q.setInt("SWKREC", swkrec);
        q.setInt("OPCODE", SystemDef.OpKey);
        q.execute();
        if (q.fetch()) res = q.field("RES").asInt();
        closeStatement();
    } catch (const db::Error& e) {
        closeStatement();
        HandleDbError(e, "TSiwakeWrite.DeleteSiwake", "");
        if (own.owns()) endQuietly(tr, false);
        CommitAfterUse = 0;
        throw;
    }
    if (own.owns()) tr.commit();
    CommitAfterUse = 0;
    return res;
}

// Brings a deleted entry back in three steps within one transaction: find its date, find the
// highest day number in use on that date, then clear the delete mark and assign the next number.
// It answers 1 whenever no error is raised.
std::int32_t TSiwakeWrite::RestoreSiwake(std::int32_t swkrec) {
    db::Transaction& tr = transaction();
    const Ownership own = beginOperation(tr, CommitAfterUse);
    try {
        db::Statement& q = statement("SELECT HIZUKE,SDAYNUM FROM SIWAKE"
                                     "\nWHERE (SWKREC=:SWKREC) AND (TAISHAKU=1)");
        q.setInt("SWKREC", swkrec);
        q.execute();
        std::optional<Date> day;
        while (q.fetch()) day = q.field("HIZUKE").optDate();
        // The first query only supplies the date; the day number the entry had before is not used
        // again, since others may have been entered meanwhile.
        q.close();

        std::int32_t max = 0;
        db::Statement& m = statement("SELECT MAX(SDAYNUM) AS MAX_SDAYNUM FROM SIWAKE"
                                     "\nWHERE (HIZUKE=:HIZUKE) AND (DELFLG=0)");
        // Without a date the parameter is NULL. A comparison with NULL is never true, so no line
        // is counted.
        if (day)
            m.setDate("HIZUKE", *day);
        else
            m.setNull("HIZUKE");
        m.execute();
        if (m.fetch()) max = m.field("MAX_SDAYNUM").asInt();
        m.close();

        // Only the deleted lines come back: a version replaced by a correction (DELFLG 2) must
        // not be counted again beside its successor.
        db::Statement& u = statement("UPDATE SIWAKE SET DELFLG=0,OPCODE=:OPCODE,RTIME=:RTIME,SDAYNUM=:SDAYNUM"
                                     "\nWHERE (SWKREC=:SWKREC) AND (DELFLG=1)");
        u.setInt("OPCODE", SystemDef.OpKey);
        u.setDate("RTIME", Date::now());
        // With a highest number of 7 the entry gets 8. A maximum of 0 means that the day's entries
        // carry no numbers, or that there are none, and the restored entry then gets 0 too.
        u.setInt("SDAYNUM", max == 0 ? 0 : max + 1);
        u.setInt("SWKREC", swkrec);
        // The lines come back with the codes they were written with, whose KAMOKU_SZ rows the
        // totals add where they are gone.
        forgetLookups();
        u.execute();
        closeStatement();
    } catch (const db::Error& e) {
        closeStatement();
        HandleDbError(e, "TSiwakeWrite.RestoreSiwake", "");
        // The update may already have run, so an owned transaction is rolled back and the entry
        // stays deleted.
        if (own.owns()) endQuietly(tr, false);
        CommitAfterUse = 0;
        throw;
    }
    if (own.owns()) tr.commit();
    CommitAfterUse = 0;
    return 1;
}
