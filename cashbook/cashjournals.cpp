// The cash journal step and the cash-balance comparison of the cash-book import.
#include "cashbook/cashbookimport.h"

#include "core/accinf.h"
#include "core/accrecord.h"
#include "core/consumptiontax.h"
#include "core/datetext.h"
#include "core/longstep.h"
#include "core/systemdef.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace {

std::string cause(const std::exception& e) { return std::string("原因: ") + e.what(); }

// "#,##0" of an amount; a fraction, which the journal does not take, is shown as it stands so
// that the entry refused for it can be recognised.
std::string amountText(Currency c) {
    const std::int64_t raw = c.raw();
    std::string text = FormatAmount(raw / Currency::Scale);
    std::int64_t fraction = raw % Currency::Scale;
    if (fraction == 0) return text;
    if (fraction < 0) {
        fraction = -fraction;
        if (raw > -Currency::Scale) text = "-" + text;
    }
    std::string digits = std::to_string(fraction + Currency::Scale).substr(1);
    while (digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

// Windows of a number of days over the days on which the received journal has lines, earliest
// first; between two windows lie no lines.
class DayWindows {
public:
    // first: "SELECT MIN(HIZUKE) FROM SIWAKE"; after: the same from the day :HIZUKE on.
    DayWindows(db::Statement& first, db::Statement& after, int days) : m_first(first), m_after(after), m_days(days) {}
    bool next(Date& from, Date& to) {
        db::Statement& q = m_started ? m_after.setDate("HIZUKE", m_end) : m_first;
        q.execute();
        const bool found = q.fetch() && !q.field(std::size_t{0}).isNull();
        if (found) from = q.field(std::size_t{0}).asDate();
        q.close();
        if (!found) return false;
        m_started = true;
        to = m_end = from.addDays(m_days);
        return true;
    }

private:
    db::Statement& m_first;
    db::Statement& m_after;
    int m_days;
    bool m_started = false;
    Date m_end;
};

}  // namespace

// One received cash entry, as the journal step uses it.
struct TCashBookImport::Received {
    std::int32_t REC = 0, SWKREC = 0, SWKNO = 0, DELFLG = 0, RESERVE1 = 0, LINKREC = 0;
    std::string SCODE, KCODE, KNAME, R_KNAME;
    Date HIZUKE;
    std::int32_t KESSAN = 0, DNUM = 0, SNUM = 0;
    std::string KGROUP, USERCODE, HCODE, BCODE, R_KGROUP, R_USERCODE, R_HCODE, R_BCODE;
    std::int32_t TAXCODE = 0, R_TAXCODE = 0;
    Currency KINGAKU, ZEIGAKU;
    std::int32_t ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0, OLDRATE = 0;
    std::string TEKTEXT, TORTEXT, COMMENT, AO_COMMENT;
    std::int32_t FUSEN1 = 0, FUSEN2 = 0;

    // The row of the received journal's cursor in hand.
    void read(db::Statement& q) {
        auto i = [&](const char* n) { return q.field(n).asInt(); };
        auto s = [&](const char* n) { return q.field(n).asString(); };
        REC = i("REC");
        SWKREC = i("SWKREC");
        SWKNO = i("SWKNO");
        DELFLG = i("DELFLG");
        RESERVE1 = i("RESERVE1");
        LINKREC = i("LINKREC");
        SCODE = s("SCODE");
        KCODE = q.field("KCODE").asStringTrimmed();
        KNAME = s("KNAME");
        R_KNAME = s("R_KNAME");
        HIZUKE = q.field("HIZUKE").asDate();
        KESSAN = i("KESSAN");
        DNUM = i("DNUM");
        SNUM = i("SNUM");
        KGROUP = s("KGROUP");
        USERCODE = s("USERCODE");
        HCODE = s("HCODE");
        BCODE = s("BCODE");
        TAXCODE = i("TAXCODE");
        R_KGROUP = s("R_KGROUP");
        R_USERCODE = s("R_USERCODE");
        R_HCODE = s("R_HCODE");
        R_BCODE = s("R_BCODE");
        R_TAXCODE = i("R_TAXCODE");
        KINGAKU = q.field("KINGAKU").asCurrency();
        ZEIGAKU = q.field("ZEIGAKU").asCurrency();
        ZEIRITUNO = i("ZEIRITUNO");
        AUTCALCU = i("AUTCALCU");
        TAXCALCU = i("TAXCALCU");
        OLDRATE = i("OLDRATE");
        TEKTEXT = s("TEKTEXT");
        TORTEXT = s("TORTEXT");
        COMMENT = s("COMMENT");
        AO_COMMENT = s("AO_COMMENT");
        FUSEN1 = i("FUSEN1");
        FUSEN2 = i("FUSEN2");
    }
};

bool TCashBookImport::LoadCashJournals() {
    // The step's statements, its own and the writer's, hold the tables they name: they go with
    // the step.
    struct Release {
        std::unordered_map<std::string, std::unique_ptr<db::Statement>>& statements;
        TSiwakeWrite& writer;
        db::Transaction& transaction;
        ~Release() {
            statements.clear();
            writer.SetTransaction(&transaction);
        }
    } release{m_prepared, m_writer, m_companyTx};
    m_prepared.clear();
    try {
        std::string facility = SystemDef.DefSisetuCode.empty() ? std::string(" ") : SystemDef.DefSisetuCode;
        m_writer.MessageMode = 1;
        m_writer.CommitAfterUse = 0;
        m_writer.SetTransaction(&m_companyTx);
        m_writer.SetSCode(facility);

        // The received rows are read as they come and each is written before the next is read, so
        // a cash book of any size is held one row at a time. What the step must know of all of
        // them first, their number and the vouchers with several live lines, the engine counts.
        const std::string from =
            "FROM SIWAKE SWK\n"
            "INNER JOIN KAMOKUMST K1 ON(SWK.KCODE=K1.KCODE)\n"
            "INNER JOIN KAMOKUMST K2 ON(SWK.R_KCODE=K2.KCODE)\n"
            "WHERE (SWK.DELFLG IN (0,1)) AND (SWK.TAISHAKU=1) AND ((SWK.KCODE=:KCODE OR SWK.R_KCODE=:R_KCODE) OR (SWK.LINKREC>0))";
        auto cash = [](db::Statement& q) -> db::Statement& {
            return q.setString("KCODE", AccInf.GenkinCode).setString("R_KCODE", AccInf.GenkinCode);
        };
        // The lines are read and counted a window of days at a time, each window a statement of its
        // own, so that none reads or sorts all of a large cash book while the window waits for it.
        // The rows are ordered by their day first: the windows one after the other give the order
        // of one statement over all of them.
        const std::string window = " AND (SWK.HIZUKE>=:HFROM) AND (SWK.HIZUKE<:HTO)";
        auto windows = [&](int days) {
            return DayWindows(prepared(m_receiveTx, "SELECT MIN(HIZUKE) FROM SIWAKE"),
                              prepared(m_receiveTx, "SELECT MIN(HIZUKE) FROM SIWAKE\nWHERE HIZUKE>=:HIZUKE"), days);
        };
        std::size_t total = 0;
        {
            db::Statement& q = prepared(m_receiveTx, "SELECT COUNT(*) " + from + window);
            DayWindows days = windows(31);
            for (Date first, end; days.next(first, end);) {
                cash(q).setDate("HFROM", first).setDate("HTO", end).execute();
                if (q.fetch()) total += static_cast<std::size_t>(q.field(0).asInt64());
                q.close();
                longstep::keepAnswering();
            }
        }
        // The journal keeps one live version of a voucher. Several live lines of one voucher in the
        // received data would match the same company entry and all but one would be lost, so such
        // a voucher refuses the import.
        std::map<std::int32_t, int> liveLines;  // only the vouchers with more than one
        {
            db::Statement q(m_receiveTx, "SELECT SWK.SWKNO,COUNT(*) " + from +
                                             " AND (SWK.DELFLG=0)\nGROUP BY SWK.SWKNO\nHAVING COUNT(*)>1");
            cash(q).execute();
            while (q.fetch()) liveLines[q.field(0).asInt()] = static_cast<int>(q.field(1).asInt64());
        }
        longstep::keepAnswering();

        LoadCompanyKeys();
        db::Statement& rows = prepared(m_receiveTx, "SELECT SWK.*,K1.USERCODE AS USERCODE,K2.USERCODE AS R_USERCODE " +
                                                        from + window + "\nORDER BY SWK.HIZUKE,SWK.KESSAN,SWK.SWKNO");
        // About two thousand lines a window where they spread over the year.
        const std::size_t span = std::clamp<std::size_t>(366 * 2000 / std::max<std::size_t>(total, 1), 1, 31);
        DayWindows days = windows(static_cast<int>(span));
        const std::size_t every = std::max<std::size_t>(100, total / 100);
        std::size_t done = 0;
        std::set<std::int32_t> reported;
        Received r;
        Date first, end;
        for (bool more = days.next(first, end); more; more = days.next(first, end)) {
            cash(rows).setDate("HFROM", first).setDate("HTO", end).execute();
            longstep::keepAnswering();
            while (rows.fetch()) {
                // The entries are written on this thread's connections: the window answers between them.
                longstep::keepAnswering();
                r.read(rows);
                if (done++ % every == 0 && total > every)
                    label("現金仕訳の移行中です… (" + FormatAmount(static_cast<std::int64_t>(done - 1)) + "／" +
                          FormatAmount(static_cast<std::int64_t>(total)) + "件)");
                Held h;
                m_info = TSiwakeInfo{};
                m_received = &r;
                if (const auto live = liveLines.find(r.SWKNO); r.DELFLG == 0 && live != liveLines.end()) {
                    if (reported.insert(r.SWKNO).second) {
                        FillFromReceived(r);
                        AddEntryMessage(-111, "受信データの仕訳番号" + std::to_string(r.SWKNO) + "に有効な仕訳が" +
                                                  std::to_string(live->second) + "件あります。");
                    }
                    continue;
                }
                if (r.SCODE != facility) {
                    facility = r.SCODE;
                    m_writer.SetSCode(facility);
                }
                const int kind = FindCompanyEntry(r, h);
                if (kind == 1 || kind == 3) {
                    m_writer.InitSiwakeRec(m_record, 0, Date());
                    if (h.found) {
                        if (!NeedsOverwrite(r, h)) {
                            if (h.RESERVE1 == 0) {
                                m_writer.GetSiwake(m_record, h.REC, false);
                                SetEntryLink(r, h);
                            }
                            continue;
                        }
                        m_writer.GetSiwake(m_record, h.REC, false);
                        if (h.deleted) RestoreCompanyEntry(r, h);
                    }
                    FillFromReceived(r);
                    std::string message;
                    const std::int32_t result = CheckAndWrite(message, r, h);
                    if (result == 0) {
                        if (h.deleted || m_record.REC != h.REC) AddEntryMessage(11, "受信データの訂正仕訳が優先されました。");
                    } else if (result < 0) {
                        AddEntryMessage(-111, message);
                    }
                } else if ((kind == 2 || kind == 4) && h.found && !h.deleted) {
                    m_writer.GetSiwake(m_record, h.REC, false);
                    FillFromReceived(r);
                    m_writer.DeleteSiwake(m_record.SWKREC);
                    SetEntryLink(r, h);
                    m_info.EntryNo = m_record.SWKREC;
                    AddEntryMessage(12, "受信データの削除仕訳が優先されました。");
                }
            }
        }
        m_received = nullptr;
        return ResultCode >= 0;
    } catch (const std::exception& e) {
        m_received = nullptr;
        entry(3, -100, "「現金仕訳の取り込み」に失敗しました。 " + cause(e));
        throw;
    }
}

int TCashBookImport::FindCompanyEntry(const Received& r, Held& h) {
    int kind = 0;
    if (r.DELFLG == 0 && r.RESERVE1 == 0)
        kind = 1;
    else if (r.DELFLG == 1 && r.RESERVE1 == 0)
        kind = 2;
    else if (r.DELFLG == 0 && r.RESERVE1 > 0)
        kind = 3;
    else if (r.DELFLG == 1 && r.RESERVE1 > 0)
        kind = 4;
    if (kind == 0) return 0;
    const std::string head = "SELECT COUNT(REC) AS RECCNT,REC,SWKNO,LINKREC,RESERVE1,RESERVE2,DELFLG FROM SIWAKE\n";
    const std::string tail = "\nGROUP BY REC,SWKNO,LINKREC,RESERVE1,RESERVE2,DELFLG";
    // The rows a lookup can match are among its candidates (by primary key); none: no match.
    auto among = [&](const std::vector<std::int32_t>& candidates) -> std::optional<std::string> {
        if (candidates.empty()) return std::nullopt;
        if (candidates.size() > 1000) return std::string();  // too many for one list: the plain lookup
        std::string list;
        for (std::int32_t rec : candidates) list += (list.empty() ? "" : ",") + std::to_string(rec);
        return " AND (REC IN (" + list + "))";
    };
    auto query = [&](const std::string& where, const std::function<void(db::Statement&)>& bind,
                     const std::optional<std::string>& restriction) {
        h = Held{};
        if (!restriction) return false;
        // A text with a list of candidates is used once; the others again for the next entry.
        std::optional<db::Statement> once;
        db::Statement& q = restriction->empty() ? prepared(m_companyTx, head + where + tail)
                                                : once.emplace(m_companyTx, head + where + *restriction + tail);
        bind(q);
        q.execute();
        if (q.fetch() && q.field("RECCNT").asInt() != 0) {
            h.found = true;
            h.REC = q.field("REC").asInt();
            h.SWKNO = q.field("SWKNO").asInt();
            h.LINKREC = q.field("LINKREC").asInt();
            h.DELFLG = q.field("DELFLG").asInt();
            h.RESERVE1 = q.field("RESERVE1").asInt();
            h.RESERVE2 = q.field("RESERVE2").asInt();
            h.deleted = h.DELFLG == 1;
        }
        return h.found;
    };
    auto byReserve1 = [&](std::int32_t value) {
        auto it = m_keys.byReserve1.find(value);
        return it == m_keys.byReserve1.end() ? std::vector<std::int32_t>() : it->second;
    };
    if (r.RESERVE1 == 0) {
        if (!query("WHERE (DELFLG IN (0,1)) AND (RESERVE1=:RESERVE1)", [&](db::Statement& q) { q.setInt("RESERVE1", r.REC); },
                   among(byReserve1(r.REC)))) {
            // The entry's other lines may be the ones an earlier import matched.
            std::string list;
            std::vector<std::int32_t> candidates;
            db::Statement& lines = prepared(m_receiveTx, "SELECT REC FROM SIWAKE\nWHERE (TAISHAKU=1) AND (SWKNO=:SWKNO)");
            lines.setInt("SWKNO", r.SWKNO);
            lines.execute();
            while (lines.fetch()) {
                const std::int32_t rec = lines.field(0).asInt();
                list += (list.empty() ? "" : ",") + std::to_string(rec);
                for (std::int32_t c : byReserve1(rec)) candidates.push_back(c);
            }
            if (list.empty()) list = "-1";
            query("WHERE (DELFLG IN (0,1)) AND (RESERVE1 IN (" + list + "))", [](db::Statement&) {}, among(candidates));
        }
    } else {
        const auto linked = m_keys.byLinkKey.find(std::to_string(r.RESERVE1));
        if (!query("WHERE (DELFLG IN (0,1)) AND (LINKKEY=:LINKKEY AND LINKKUB=:LINKKUB)",
                   [&](db::Statement& q) { q.setString("LINKKEY", std::to_string(r.RESERVE1)).setInt("LINKKUB", 10); },
                   among(linked == m_keys.byLinkKey.end() ? std::vector<std::int32_t>() : linked->second)))
            query("WHERE (DELFLG IN (0,1)) AND (TAISHAKU=1) AND (SWKNO=(SELECT SWKNO FROM SIWAKE WHERE REC=:REC))",
                  [&](db::Statement& q) { q.setInt("REC", r.RESERVE1); }, std::string());
    }
    return kind;
}

namespace {

// A REC listed once under its key.
void list(std::vector<std::int32_t>& recs, std::int32_t rec) {
    if (std::find(recs.begin(), recs.end(), rec) == recs.end()) recs.push_back(rec);
}

}  // namespace

// The keys of one row of "SELECT REC,RESERVE1,LINKKEY,LINKKUB". The lookups ask for received
// RECs, so a RESERVE1 of 0 (an entry never linked, most of a journal) is left out.
void TCashBookImport::noteKeys(CompanyKeys& keys, db::Statement& q) {
    const std::int32_t rec = q.field("REC").asInt(), reserve1 = q.field("RESERVE1").asInt();
    if (reserve1 > 0) list(keys.byReserve1[reserve1], rec);
    if (q.field("LINKKUB").asInt() == 10) list(keys.byLinkKey[text::trim(q.field("LINKKEY").asString())], rec);
}

void TCashBookImport::LoadCompanyKeys() {
    // Every row, whatever its DELFLG: a restore can bring a deleted one back.
    m_keys = CompanyKeys{};
    db::Statement q(m_companyTx, "SELECT REC,RESERVE1,LINKKEY,LINKKUB FROM SIWAKE");
    q.execute();
    while (q.fetch()) {
        longstep::keepAnswering();
        noteKeys(m_keys, q);
    }
}

void TCashBookImport::NoteCompanyEntry(std::int32_t swkrec) {
    // The lines of an entry the import wrote or relinked, with their keys as they are now.
    db::Statement& q = prepared(m_companyTx, "SELECT REC,RESERVE1,LINKKEY,LINKKUB FROM SIWAKE\nWHERE SWKREC=:SWKREC");
    q.setInt("SWKREC", swkrec);
    q.execute();
    while (q.fetch()) noteKeys(m_keys, q);
}

db::Statement& TCashBookImport::prepared(db::Transaction& tr, const std::string& sql) {
    std::unique_ptr<db::Statement>& s = m_prepared[(&tr == &m_receiveTx ? "R" : "C") + sql];
    if (!s)
        s = std::make_unique<db::Statement>(tr, sql);
    else
        s->clearParams();
    return *s;
}

bool TCashBookImport::NeedsOverwrite(const Received& r, const Held& h) const {
    if (h.RESERVE1 == 0) return r.LINKREC > 0;
    if (r.LINKREC > 0 && r.RESERVE1 == 0) return true;
    if (r.LINKREC <= 0) return false;
    return h.RESERVE2 < r.LINKREC;
}

void TCashBookImport::SetEntryLink(const Received& r, const Held& h) {
    db::Statement& q = prepared(m_companyTx, "UPDATE SIWAKE SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2\nWHERE (SWKREC=:SWKREC)");
    q.setInt("RESERVE1", h.found && m_record.RESERVE1 > 0 ? m_record.RESERVE1 : r.REC);
    q.setInt("RESERVE2", r.LINKREC);
    q.setInt("SWKREC", m_record.SWKREC);
    q.execute();
    NoteCompanyEntry(m_record.SWKREC);
}

void TCashBookImport::RestoreCompanyEntry(const Received& r, const Held& h) {
    m_writer.RestoreSiwake(m_record.SWKREC);
    db::Statement& q = prepared(m_companyTx, "UPDATE SIWAKE SET LINKKEY=:LINKKEY,LINKKUB=:LINKKUB\nWHERE (SWKREC=:SWKREC)");
    q.setString("LINKKEY", std::to_string(r.RESERVE1)).setInt("LINKKUB", 10).setInt("SWKREC", m_record.SWKREC);
    q.execute();
    NoteCompanyEntry(m_record.SWKREC);
    m_writer.GetSiwake(m_record, h.REC, false);
}

void TCashBookImport::FillFromReceived(const Received& r) {
    TSWKREC& e = m_record;
    e.HIZUKE = r.HIZUKE;
    e.KESSAN = r.KESSAN;
    e.DNUM = r.DNUM;
    e.SNUM = r.SNUM;
    e.SCODE = r.SCODE;
    e.MNUM = 0;
    auto side = [&](TSwkBalance& b, const std::string& group, const std::string& user, const std::string& hcode,
                    const std::string& bcode, std::int32_t tax) {
        b.KGROUP = group;
        b.KCODE = user;
        b.HCODE = hcode;
        b.BCODE = bcode;
        b.TAXCODE = tax;
        b.KNAME.clear();
        b.HNAME.clear();
        b.BNAME.clear();
        b.NUK = b.ZEI = b.RIT = Currency();
        b.SIKIN = 0;
        b.ZeiRituKbn = r.OLDRATE;
    };
    side(e.L, r.KGROUP, r.USERCODE, r.HCODE, r.BCODE, r.TAXCODE);
    side(e.R, r.R_KGROUP, r.R_USERCODE, r.R_HCODE, r.R_BCODE, r.R_TAXCODE);
    e.KINGAKU = r.KINGAKU;
    e.ZEIGAKU = r.ZEIGAKU;
    e.ZEIRITUNO = r.ZEIRITUNO;
    e.AUTCALCU = r.AUTCALCU;
    e.TAXCALCU = r.TAXCALCU;
    e.OLDRATE = r.OLDRATE;
    e.TEKTEXT = r.TEKTEXT;
    e.TORTEXT = r.TORTEXT;
    e.FUSEN1 = r.FUSEN1;
    e.FUSEN2 = r.FUSEN2;
    e.COMMENT = r.COMMENT;
    e.AO_COMMENT = r.AO_COMMENT;
    e.TEKCODE = 0;
    e.TORCODE = 0;
    e.RTIME = Date::now();
    e.OPCODE = SystemDef.OpKey;
    m_info.Date = DateToStr(r.HIZUKE);
    m_info.Partner = r.KCODE != AccInf.GenkinCode ? r.KNAME : r.R_KNAME;
    m_info.Summary = TrimZenSpace(r.TEKTEXT);
    if (m_info.Summary.empty()) m_info.Summary = "－";
    m_info.Amount = amountText(r.KINGAKU);
}

std::int32_t TCashBookImport::CheckAndWrite(std::string& message, const Received& r, const Held& h) {
    std::int32_t code = 0;
    message.clear();
    // Amounts are copied exactly; the journal holds whole yen, so a fraction is refused, not cut.
    if (m_record.KINGAKU.raw() % Currency::Scale != 0) {
        message = "金額の設定が不正です。（小数点以下）";
        return -1;
    }
    if (!m_writer.TestSiwake(m_record, code, message)) return -1;
    TSiwakeZeiRec zei = SiwakeZeiRecOf(m_record);
    CalcSiwakeZei(zei, SiwakeTaxSettings(AccInf));
    ApplySiwakeZeiRec(m_record, zei);
    if (m_record.L.RIT == Currency() && m_record.R.RIT == Currency()) m_record.TAXCALCU = 2;
    m_record.LOCALFLG = 10;
    const std::int32_t result = m_writer.PutSiwake(m_record);
    if (result >= 0) SetEntryLink(r, h);
    m_info.EntryNo = m_record.SWKREC;
    return result;
}

void TCashBookImport::AddEntryMessage(std::int32_t code, const std::string& message) {
    if (code == 0) return;
    char head[64];
    if (code > 0) {
        std::snprintf(head, sizeof head, "(仕訳番号:%d ", m_info.EntryNo);
        entry(2, code, head + ("日付:" + m_info.Date + " 相手科目:" + m_info.Partner + " 摘要:" + m_info.Summary +
                               " 金額:" + m_info.Amount + ") " + message));
    } else {
        // The received entry's own number tells refused entries apart that look alike.
        const std::string source =
            m_received ? " 受信データの仕訳番号:" + std::to_string(m_received->SWKREC) : std::string();
        entry(3, code, "(仕訳番号:-  日付:" + m_info.Date + " 相手科目:" + m_info.Partner + " 摘要:" + m_info.Summary +
                           " 金額:" + m_info.Amount + source + ") " + message);
    }
}

void TCashBookImport::CompareCashBalance() {
    try {
        const std::string kcode = AccInf.GenkinCode;
        const int uh = AccInf.TAXDEFUH;
        std::int32_t dac = 0;
        {
            db::Statement q(m_companyTx, "SELECT DAC FROM KAMOKUMST\nWHERE KCODE=:KCODE");
            q.setString("KCODE", kcode);
            q.execute();
            if (q.fetch()) dac = q.field(0).asInt();
        }
        std::string movement;
        const bool debitSide = dac == 1 || dac == 4, creditSide = dac == 2 || dac == 3;
        if (uh == 0 && debitSide)
            movement = "SELECT SUM(KAR_NUK+KAR_TAX)-SUM(KAS_NUK+KAS_TAX) AS ZANDAKA FROM KAMOKU_MS";
        else if (uh == 0 && creditSide)
            movement = "SELECT SUM(KAS_NUK+KAS_TAX)-SUM(KAR_NUK+KAR_TAX) AS ZANDAKA FROM KAMOKU_MS";
        else if (uh == 1 && debitSide)
            movement = "SELECT SUM(KAR_NUK-KAR_IKKATSU)-SUM(KAS_NUK-KAS_IKKATSU) AS ZANDAKA FROM KAMOKU_MS";
        else if (uh == 1 && creditSide)
            movement = "SELECT SUM(KAS_NUK-KAS_IKKATSU)-SUM(KAR_NUK-KAR_IKKATSU) AS ZANDAKA FROM KAMOKU_MS";
        else
            throw std::runtime_error("現金科目の貸借区分または税込・税抜区分が不明です。");
        auto balance = [&](db::Transaction& tr, bool received) {
            std::string opening = received && RecvMajor < 6
                                      ? "SELECT SUM(KAISIZAN) AS KAISI_KOMIZAN,SUM(KAISIZAN) AS KAISI_NUKIZAN FROM KAMOKU_SZ\n"
                                      : "SELECT SUM(KISHU_KOMI) AS KAISI_KOMIZAN,SUM(KISHU_NUKI) AS KAISI_NUKIZAN FROM KAMOKU_SZ\n";
            Currency total;
            {
                db::Statement q(tr, opening + "WHERE KCODE=:KCODE");
                q.setString("KCODE", kcode);
                q.execute();
                if (q.fetch()) total = q.field(uh == 0 ? "KAISI_KOMIZAN" : "KAISI_NUKIZAN").asCurrency();
            }
            db::Statement q(tr, movement + "\nWHERE KCODE=:KCODE");
            q.setString("KCODE", kcode);
            q.execute();
            if (q.fetch()) total += q.field("ZANDAKA").asCurrency();
            return total;
        };
        const Currency mine = balance(m_companyTx, false);
        longstep::keepAnswering();
        const Currency theirs = balance(m_receiveTx, true);
        if (mine != theirs)
            entry(2, 201,
                  "本データと出納帳データの間で現金残高の違いが発生しました。前回のデータ送信後に現金取引の追加・訂正を行っていると残高の違いは発生します。");
    } catch (const std::exception& e) {
        entry(3, -100, "「科目残高の比較」に失敗しました。 " + cause(e));
        throw;
    }
}
